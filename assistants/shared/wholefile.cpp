#include "wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Flushed before the end: close() and commit() take no notice of a short write left in the
// buffer.
bool writeAll(QFileDevice& file, const char* data, qint64 size)
{
    return file.write(data, size) == size && file.flush();
}

}  // namespace

bool saveWholeFile(const QString& path, const char* data, qint64 size, bool* opened)
{
    if (opened)
        *opened = false;
    // A device or a pipe (also behind a link) cannot be replaced by a new file: a temporary file
    // renamed over it would take its place. It is written as it is.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        if (opened)
            *opened = true;
        return writeAll(file, data, size);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (opened)
        *opened = true;
    if (!writeAll(file, data, size)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
