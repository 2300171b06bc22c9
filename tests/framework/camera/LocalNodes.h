#pragma once

// Nodes a file dialog lists beside files, made in a test's own folder: a pipe, a socket, and
// devices that take everything ("null") or nothing ("full"). Device nodes are made with mknod
// so that no test ever writes at the system's own /dev entries; that takes root, and a test run
// as another user skips what needs them (LOCAL_NODE_OR_SKIP).
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace LocalNodes {

// Binds a Unix socket at `address` and closes it, leaving the node; false (errno set) when the
// system refuses.
inline bool bindSocket(const QByteArray& address)
{
    sockaddr_un socketAddress {};
    socketAddress.sun_family = AF_UNIX;
    if (size_t(address.size()) >= sizeof(socketAddress.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(socketAddress.sun_path, address.constData(), size_t(address.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof(socketAddress)) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return bound;
}

// A socket at `path`. A socket address takes 107 bytes of path, less than a test's temporary
// folder may need (a TMPDIR a few characters longer than /tmp is enough): a longer path is bound
// as its name in a descriptor of its folder, /proc/self/fd/<n>/<name>, which leads to the same
// place.
inline bool makeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (size_t(name.size()) < sizeof(sockaddr_un::sun_path))
        return bindSocket(name);
    const QFileInfo info(path);
    const int folder =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool bound = bindSocket("/proc/self/fd/" + QByteArray::number(folder) + '/'
                                  + QFile::encodeName(info.fileName()));
    const int error = errno;
    ::close(folder);
    errno = error;
    return bound;
}

// Makes the node `kind` ("fifo", "socket", "null" or "full") at `path`; false when the system
// refuses (for a device: no permission to make one, or a folder that takes no devices), with
// the reason in `why` where given.
inline bool make(const QString& kind, const QString& path, QString* why = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    bool made = false;
    if (kind == "fifo") {
        made = ::mkfifo(name.constData(), 0600) == 0;
    } else if (kind == "socket") {
        made = makeSocket(path);
    } else {
        const unsigned minor = kind == "null" ? 3 : kind == "full" ? 7 : 0;
        if (minor == 0)
            errno = EINVAL;
        else if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, minor)) == 0) {
            // A folder on a file system mounted "nodev" holds the node but opens no device
            // through it.
            QFile device(path);
            made = device.open(QIODevice::WriteOnly);
            if (!made && why)
                *why = QStringLiteral("no %1 device can be opened at %2: %3")
                           .arg(kind, path, device.errorString());
            return made;
        }
    }
    if (!made && why)
        *why = QStringLiteral("no %1 can be made at %2: %3")
                   .arg(kind, path, QString::fromLocal8Bit(std::strerror(errno)));
    return made;
}

// In a QtTest function: makes the node, or skips the test (or row) with the reason when this
// system makes no such node there.
#define LOCAL_NODE_OR_SKIP(kind, path)                                                            \
    do {                                                                                          \
        QString whyNot_;                                                                          \
        if (!LocalNodes::make((kind), (path), &whyNot_))                                          \
            QSKIP(qPrintable(whyNot_));                                                           \
    } while (false)

// The type bits of what `path` names, through a link (0 when it names nothing).
inline mode_t type(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// What the kind `make` takes is once made.
inline mode_t typeOf(const QString& kind)
{
    return kind == "fifo" ? S_IFIFO : kind == "socket" ? S_IFSOCK : S_IFCHR;
}

// The reasons a download or a save gives for what it did not write, %1 the path chosen: what
// follows each failure, a pipe or a socket refused, a device that takes nothing, a full disk, a
// missing folder, a folder.
inline QString keptText()
{
    return QStringLiteral(" '%1' was left as it was.");
}
inline QString refusedText()
{
    return "'%1' is a pipe or a socket, not a file or a device." + keptText();
}
inline QString fullText()
{
    return "'%1' could not be written: No space left on device." + keptText();
}
// A file that may not grow (a full disk).
inline QString diskFullText()
{
    return "'%1' could not be written: File too large." + keptText();
}
// A name in a folder that does not exist, and a folder.
inline QString missingText()
{
    return "'%1' could not be opened for writing: No such file or directory. Nothing was written "
           "to '%1'.";
}
inline QString folderText()
{
    return "'%1' could not be opened for writing: Filename refers to a directory." + keptText();
}

} // namespace LocalNodes
