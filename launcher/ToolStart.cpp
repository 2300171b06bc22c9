#include "ToolStart.h"

bool startToolDetached(const QString&, const QString&) { return false; }
QString resolveToolPath(const QString&, const QString& toolPath) { return toolPath; }
