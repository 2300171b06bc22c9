#pragma once
// The logging library's public interface.

#include "Configuration.h"
#include "Configure.h"
#include "Format.h"
#include "GlobalContext.h"
#include "Level.h"
#include "LogError.h"
#include "MDC.h"
#include "Message.h"
#include "SinkType.h"
