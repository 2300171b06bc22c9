#include "wholefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Flushed before the end: close() and commit() take no notice of a short write left in the
// buffer.
bool writeAll(QFileDevice& file, const char* data, qint64 size)
{
    return file.write(data, size) == size && file.flush();
}

// A device the target names (also behind a link) is written as it is. A pipe or a socket is
// not: opening a pipe for writing waits for a reader, and writing waits for it to read, which
// would hold the window for good. Opened without blocking (a device may wait for a carrier),
// then written blocking.
int openDevice(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do
        fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)
        || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool saveWholeFile(const QString& path, const char* data, qint64 size, bool* opened)
{
    if (opened)
        *opened = false;
    // A device or a pipe (also behind a link) cannot be replaced by a new file: a temporary file
    // renamed over it would take its place.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        const int fd = openDevice(path);
        if (fd < 0)
            return false;
        QFile file;
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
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
