/*
 * Opens a path read-only without blocking and keeps the descriptor usable only when fstat shows a
 * regular file. The descriptor is closed on destruction in every case.
 */
#include "regularfile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile::RegularFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) {
        errorNumber = ENOENT;
        return;
    }
    // The open is retried while a signal interrupts it.
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errorNumber = errno;
        return;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        errorNumber = errno;
        fileState = State::Unknown;
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        fileState = State::NotRegular;
        return;
    }
    fileState = State::Open;
    fileSize = qint64(status.st_size);
}

RegularFile::~RegularFile()
{
    if (fd >= 0)
        ::close(fd);
}
