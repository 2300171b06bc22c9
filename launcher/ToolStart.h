#pragma once

#include <QString>

// Starts a tool detached: no shell, no arguments, the executable's folder as working folder.
// A relative path is taken under the install root. True when a process was started.
bool startToolDetached(const QString& installRoot, const QString& toolPath);

// The path startToolDetached starts for toolPath.
QString resolveToolPath(const QString& installRoot, const QString& toolPath);
