#pragma once
// What a settings file's lock file may be when the store comes to take it, made by a test:
//   folder, pipe, zero link (a link to /dev/zero): never taken;
//   held: a QLockFile this process holds; filling: an empty lock this process has flocked, as
//   QLockFile holds it before it writes its lines; elsewhere, held: a flocked lock of another
//   machine;
//   ended: the lock of a process of this machine that no longer runs, and beside it, with
//   ", .rmlock folder", ", .rmlock pipe" or ", .rmlock zero link", what QLockFile would open to
//   remove it; ended, not writable: one the user may not open for writing (mode 0444; as root,
//   another user's of mode 0644); earlier boot: a running process's, of an earlier boot; reused
//   pid: one naming this process with another program;
//   elsewhere, old: another machine's, unchanged for an hour; empty, old, garbled, old and
//   sparse (3 GiB of zeros): unchanged for an hour; empty: made now;
//   unreadable: one the user may not read (mode 000; root reads it).
#include "../../assistants/PipeInFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QString>
#include <QSysInfo>

#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class LockFixture
{
public:
    // No process id goes this high.
    static constexpr qint64 kEndedPid = 1073741823;

    // A lock file's text as QLockFile writes it.
    static QByteArray text(qint64 pid, const QByteArray& program, const QByteArray& host,
                           const QByteArray& machine = QSysInfo::machineUniqueId(),
                           const QByteArray& boot = QSysInfo::bootUniqueId())
    {
        return QByteArray::number(pid) + '\n' + program + '\n' + host + '\n' + machine + '\n' + boot + '\n';
    }

    LockFixture(const QString& lockPath, const QString& kind) : path(lockPath), held(lockPath)
    {
        made = make(kind);
    }
    ~LockFixture()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    LockFixture(const LockFixture&) = delete;
    LockFixture& operator=(const LockFixture&) = delete;

    // Lets a held or unreadable lock go, as its holder would.
    void release()
    {
        held.unlock();
        if (descriptor >= 0) {
            ::unlink(QFile::encodeName(path).constData());
            ::close(descriptor);
            descriptor = -1;
        }
        if (unreadable)
            QFile::remove(path);
    }

    // Whether what it made beside the lock is there as it was.
    bool besideIsUntouched() const
    {
        struct stat status;
        const bool there = ::lstat(QFile::encodeName(path + ".rmlock").constData(), &status) == 0;
        if (beside.isEmpty())
            return !there;
        return there
            && (beside == "folder" ? S_ISDIR(status.st_mode)
                : beside == "pipe" ? S_ISFIFO(status.st_mode)
                                   : S_ISLNK(status.st_mode));
    }

    // Whether a program has made its waiting for a lock in `folder` known.
    static bool aProgramWaits(const QString& folder)
    {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool waits = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        if (fd >= 0)
            ::close(fd);
        return waits;
    }

    bool made = false;

private:
    bool make(const QString& kind)
    {
        const QByteArray name = QFile::encodeName(path);
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        if (kind == "none")
            return true;
        if (kind == "folder")
            return QDir().mkdir(path);
        if (kind == "pipe") {
            pipes.push_back(std::make_unique<PipeInFolder>(path));
            return pipes.back()->made;
        }
        if (kind == "zero link")
            return QFile::link("/dev/zero", path);
        if (kind == "held")
            return held.tryLock(0);
        if (kind == "filling" || kind == "elsewhere, held") {
            descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
                return false;
            const QByteArray lines = kind == "filling" ? QByteArray() : text(4242, "assistant", "pc2", "0123", "4567");
            return ::write(descriptor, lines.constData(), size_t(lines.size())) == lines.size();
        }
        if (kind.startsWith("ended")) {
            if (!write(text(kEndedPid, "assistant", host)))
                return false;
            if (kind == "ended, not writable")
                return geteuid() == 0 ? ::chown(name.constData(), 65534, 65534) == 0
                        && ::chmod(name.constData(), 0644) == 0
                                      : ::chmod(name.constData(), 0444) == 0;
            const QString rmlock = path + ".rmlock";
            if (kind.endsWith(".rmlock folder")) {
                beside = "folder";
                return QDir().mkdir(rmlock);
            }
            if (kind.endsWith(".rmlock pipe")) {
                beside = "pipe";
                pipes.push_back(std::make_unique<PipeInFolder>(rmlock));
                return pipes.back()->made;
            }
            if (kind.endsWith(".rmlock zero link")) {
                beside = "zero link";
                return QFile::link("/dev/zero", rmlock);
            }
            return kind == "ended";
        }
        if (kind == "earlier boot")
            return write(text(::getpid(), program(), host, QSysInfo::machineUniqueId(), "an-earlier-boot"));
        if (kind == "reused pid")
            return write(text(::getpid(), "another-program", host));
        if (kind == "empty")
            return write(QByteArray());
        if (kind == "unreadable") {
            unreadable = true;
            return write(text(::getpid(), program(), host)) && ::chmod(name.constData(), 0) == 0;
        }
        const QByteArray old = kind == "elsewhere, old" ? text(4242, "assistant", "pc2", "0123", "4567")
            : kind == "garbled, old"                    ? QByteArray("\x89\x01garbled\n\n\n\n\n", 12)
                                                        : QByteArray();
        if (kind != "elsewhere, old" && kind != "garbled, old" && kind != "empty, old" && kind != "sparse")
            return false;
        if (!write(old))
            return false;
        if (kind == "sparse" && ::truncate(name.constData(), 3LL << 30) != 0)
            return false;
        // An hour ago.
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        return ::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool write(const QByteArray& contents)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(contents) == contents.size();
    }

    // This process's program, as QLockFile names it.
    static QByteArray program()
    {
        return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName().toUtf8();
    }

    const QString path;
    QLockFile held;
    int descriptor = -1;
    bool unreadable = false;
    QString beside;
    std::vector<std::unique_ptr<PipeInFolder>> pipes;
};
