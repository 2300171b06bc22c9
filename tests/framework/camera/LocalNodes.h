#pragma once

// Nodes a file dialog lists beside files, made in a test's own folder: a pipe, a socket, and
// devices that take everything ("null") or nothing ("full"). Device nodes are made with mknod
// (the tests run as root) so that no test ever writes at the system's own /dev entries.
#include <QFile>
#include <QString>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace LocalNodes {

// Makes the node `kind` ("fifo", "socket", "null" or "full") at `path`; false when the system
// refuses (for a device: no permission to make one, or a folder that takes no devices).
inline bool make(const QString& kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo")
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == "socket") {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return bound;
    }
    const unsigned minor = kind == "null" ? 3 : kind == "full" ? 7 : 0;
    if (minor == 0 || ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, minor)) != 0)
        return false;
    // A folder on a file system mounted "nodev" holds the node but opens no device through it.
    QFile device(path);
    return device.open(QIODevice::WriteOnly);
}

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
