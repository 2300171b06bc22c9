#include "wholefile.h"

#include <QSaveFile>

bool saveWholeFile(const QString& path, const char* data, qint64 size)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Flushed here: commit() would close the file and take no notice of a short write left in
    // the buffer.
    if (file.write(data, size) != size || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
