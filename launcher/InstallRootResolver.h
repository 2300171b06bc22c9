#pragma once

#include <QDir>
#include <QString>

// Finds the install root from the launcher's own folder: that folder when it holds "api", "cti"
// or "bin", else its parent.
class InstallRootResolver
{
public:
    static QString resolve();
    static QString resolveFrom(const QString& executableDir);
    static bool hasKestraStructure(const QDir& dir);
};
