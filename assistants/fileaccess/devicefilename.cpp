/*
 * Checks that a camera file name is one plain path component, and fuzzes that check by joining
 * accepted names to a folder with QDir::cleanPath.
 */
#include "devicefilename.h"

#include <QDir>

#include <cstdlib>

bool isSafeDeviceFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

int fuzzDeviceFileName(const uint8_t* data, size_t size)
{
    // Input is capped at 4096 bytes, and invalid UTF-8 becomes replacement characters.
    const QString name =
        QString::fromUtf8(reinterpret_cast<const char*>(data), int(qMin<size_t>(size, 4096)));
    if (!isSafeDeviceFileName(name))
        return 0;
    const QString folder = QStringLiteral("/fuzz/folder");
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
    // cleanPath collapses ".", ".." and empty components, so an accepted name must come back
    // unchanged; any change aborts the fuzz run.
    if (!joined.startsWith(folder + QLatin1Char('/')) || joined.mid(folder.size() + 1) != name)
        std::abort();
    return 0;
}
