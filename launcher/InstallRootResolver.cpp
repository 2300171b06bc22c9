/*
 * Returns the launcher's folder when it holds "api", "cti" or "bin", and otherwise its parent.
 */
#include "InstallRootResolver.h"

#include <QCoreApplication>

QString InstallRootResolver::resolve()
{
    return resolveFrom(QCoreApplication::applicationDirPath());
}

QString InstallRootResolver::resolveFrom(const QString& executableDir)
{
    QDir dir(executableDir);
    if (hasKestraStructure(dir))
        return dir.absolutePath();
    // The parent is returned without checking it for the structure; at a filesystem root, cdUp
    // fails and the folder itself is returned.
    dir.cdUp();
    return dir.absolutePath();
}

bool InstallRootResolver::hasKestraStructure(const QDir& dir)
{
    for (const char* name : {"api", "cti", "bin"}) {
        if (dir.exists(QString::fromLatin1(name)))
            return true;
    }
    return false;
}
