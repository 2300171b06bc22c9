#include "rvlocaltarget.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The system's reason for a failed write, which QFileDevice does not always keep.
QString writeError(const QFileDevice& file, int error)
{
    return error != 0 ? systemText(error) : file.errorString();
}

bool isPipeOrSocket(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

} // namespace

RVLocalTarget::RVLocalTarget(const QString& path) : targetPath(path) {}

RVLocalTarget::~RVLocalTarget()
{
    cancel();
}

bool RVLocalTarget::open()
{
    if (file)
        return true;
    const QByteArray name = QFile::encodeName(targetPath);
    struct stat status;
    // Follows a link: what counts is the node that would be written.
    if (!name.isEmpty() && ::stat(name.constData(), &status) == 0) {
        if (isPipeOrSocket(status.st_mode))
            return fail(Fault::PipeOrSocket, QString());
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            return openDevice();
    }
    auto saveFile = std::make_unique<QSaveFile>(targetPath);
    if (!saveFile->open(QIODevice::WriteOnly))
        return fail(Fault::Unopenable, saveFile->errorString());
    file = std::move(saveFile);
    return true;
}

bool RVLocalTarget::openDevice()
{
    const QByteArray name = QFile::encodeName(targetPath);
    int fd = -1;
    do
        fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(Fault::Unopenable, systemText(errno));
    // The node may have been swapped for a pipe since it was looked at; written blocking.
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(Fault::Unopenable, systemText(error));
    }
    if (isPipeOrSocket(status.st_mode)) {
        ::close(fd);
        return fail(Fault::PipeOrSocket, QString());
    }
    // Unbuffered: a device that refuses bytes says so at the write that hands them over.
    auto deviceFile = std::make_unique<QFile>();
    if (!deviceFile->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                          QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(Fault::Unopenable, deviceFile->errorString());
    }
    file = std::move(deviceFile);
    device = true;
    return true;
}

bool RVLocalTarget::write(const char* data, qint64 size)
{
    if (!file)
        return false;
    errno = 0;
    const qint64 written = file->write(data, size);
    if (written > 0)
        taken += written;
    if (written == size)
        return true;
    return fail(Fault::WriteFailed, writeError(*file, errno));
}

bool RVLocalTarget::commit()
{
    if (!file)
        return false;
    // Flushed first: commit() and close() take no notice of a short write left in the buffer.
    errno = 0;
    bool committed = file->flush();
    if (committed && !device)
        committed = static_cast<QSaveFile*>(file.get())->commit();
    if (!committed) {
        fail(Fault::WriteFailed, writeError(*file, errno));
        cancel();
        return false;
    }
    file.reset();
    return true;
}

void RVLocalTarget::cancel()
{
    if (!file)
        return;
    if (!device)
        static_cast<QSaveFile*>(file.get())->cancelWriting();
    // A QSaveFile drops its temporary file as it goes; a device is closed.
    file.reset();
}

QString RVLocalTarget::faultText() const
{
    switch (failure) {
    case Fault::None:
        break;
    case Fault::PipeOrSocket:
        return tr("'%1' is a pipe or a socket, not a file or a device.").arg(targetPath);
    case Fault::Unopenable:
        return tr("'%1' could not be opened for writing: %2.").arg(targetPath, systemError);
    case Fault::WriteFailed:
        return tr("'%1' could not be written: %2.").arg(targetPath, systemError);
    }
    return QString();
}

QString RVLocalTarget::outcomeText() const
{
    if (device && taken > 0)
        return tr("'%1' took the first %2 bytes.").arg(targetPath).arg(taken);
    if (QFileInfo::exists(targetPath))
        return tr("'%1' was left as it was.").arg(targetPath);
    return tr("Nothing was written to '%1'.").arg(targetPath);
}

bool RVLocalTarget::fail(Fault fault, const QString& error)
{
    failure = fault;
    systemError = error;
    return false;
}
