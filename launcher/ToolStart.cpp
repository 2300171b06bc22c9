#include "ToolStart.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

QString resolveToolPath(const QString& installRoot, const QString& toolPath)
{
    if (!QFileInfo(toolPath).isRelative())
        return toolPath;
    return QDir(installRoot).filePath(toolPath);
}

bool startToolDetached(const QString& installRoot, const QString& toolPath)
{
    const QString path = resolveToolPath(installRoot, toolPath);
    if (!QFileInfo::exists(path))
        return false;
    qint64 pid = 0;
    // The program is started directly (no shell), so nothing in the path is interpreted.
    const bool started = QProcess::startDetached(path, QStringList(), QFileInfo(path).absolutePath(), &pid);
    return started && pid > 0;
}
