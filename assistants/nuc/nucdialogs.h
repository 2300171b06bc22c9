#pragma once

#include "RVKDialogs.h"

// The NUC panel's message boxes and file dialogs: the framework's seam.
using NUCDialogs = RVKDialogs;
