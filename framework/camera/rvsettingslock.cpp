#include "rvsettingslock.h"

#include "wholewrite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// The program a process runs, as QLockFile names it: the file name of its executable. Empty when
// it cannot be told (another user's process).
QByteArray programOf(qint64 pid)
{
    char target[PATH_MAX];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target)
        return QByteArray();
    const QByteArray path(target, int(length));
    return path.mid(path.lastIndexOf('/') + 1);
}

// This process and machine as a lock file names them.
struct Self
{
    QByteArray program;
    QByteArray host;
    QByteArray machine;
    QByteArray boot;
};

// Never destroyed: the store takes its locks at the end of the program too, after the statics
// made later than itself are gone.
const Self& self()
{
    static const Self* const found = new Self{programOf(::getpid()), QSysInfo::machineHostName().toUtf8(),
                                              QSysInfo::machineUniqueId(), QSysInfo::bootUniqueId()};
    return *found;
}

QByteArray contents()
{
    const Self& me = self();
    return QByteArray::number(qint64(::getpid())) + '\n' + me.program + '\n' + me.host + '\n' + me.machine + '\n'
        + me.boot + '\n';
}

// What a lock file says of its holder.
struct Holder
{
    enum class Kind {
        Garbled,   // empty, cut, or no lock file of QLockFile's
        Here,      // a process of this machine and boot
        Ended,     // a process of an earlier boot of this machine
        Elsewhere, // a process of another machine
    };
    Kind kind = Kind::Garbled;
    qint64 pid = 0;
    QByteArray program;
    QByteArray host;
};

// QLockFile's lines: process id, program, host, and since Qt 5.10 machine id and boot id. The
// machine id, where there is one, tells the machine; else the host name does.
Holder holderOf(const QByteArray& head)
{
    Holder holder;
    if (head.size() > RVKSettingsLock::kHeadSize || !head.endsWith('\n'))
        return holder;
    const QList<QByteArray> lines = head.split('\n');
    // Three lines and what follows the last line break.
    if (lines.size() < 4 || lines[0].isEmpty() || lines[0].size() > 10)
        return holder;
    for (const char c : lines[0]) {
        if (c < '0' || c > '9')
            return holder;
    }
    const qint64 pid = lines[0].toLongLong();
    if (pid <= 0 || pid > INT_MAX)
        return holder;
    holder.pid = pid;
    holder.program = lines[1];
    holder.host = lines[2];
    const QByteArray machine = lines.size() > 4 ? lines[3] : QByteArray();
    const QByteArray boot = lines.size() > 5 ? lines[4] : QByteArray();
    const Self& me = self();
    if (!machine.isEmpty())
        holder.kind = machine != me.machine ? Holder::Kind::Elsewhere
            : !boot.isEmpty() && boot != me.boot ? Holder::Kind::Ended
                                                 : Holder::Kind::Here;
    else
        holder.kind = holder.host.isEmpty() || holder.host == me.host ? Holder::Kind::Here : Holder::Kind::Elsewhere;
    return holder;
}

// Whether the process of this machine that a lock names still runs: the program it names too,
// where it can be told, for a process id that a later process got.
bool runs(const Holder& holder)
{
    if (::kill(pid_t(holder.pid), 0) != 0 && errno != EPERM)
        return false;
    const QByteArray program = programOf(holder.pid);
    return program.isEmpty() || program == holder.program;
}

QString heldBy(const Holder& holder)
{
    switch (holder.kind) {
    case Holder::Kind::Here:
        return QStringLiteral("is held by process %1").arg(holder.pid);
    case Holder::Kind::Elsewhere:
        return QStringLiteral("is held by process %1 on %2")
            .arg(holder.pid)
            .arg(holder.host.isEmpty() ? QStringLiteral("another machine") : QString::fromUtf8(holder.host));
    default:
        return QStringLiteral("is held by another program");
    }
}

// How long ago the file changed, in milliseconds; a time ahead counts as well, as for QLockFile.
qint64 unchangedFor(const struct stat& status)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ms = (qint64(now.tv_sec) - qint64(status.st_mtim.tv_sec)) * 1000
        + (now.tv_nsec - status.st_mtim.tv_nsec) / 1000000;
    return ms < 0 ? -ms : ms;
}

// Removes the file at `name` when it is still the file `status` describes.
bool removeIfSame(const QByteArray& name, const struct stat& status)
{
    struct stat now;
    if (::lstat(name.constData(), &now) != 0 || now.st_dev != status.st_dev || now.st_ino != status.st_ino) {
        errno = ENOENT;
        return false;
    }
    return ::unlink(name.constData()) == 0;
}

// The programs waiting for one lock, in the order they began to wait. Each makes its waiting
// known by a read lock of one byte on the lock's folder, at the time it began (microseconds
// since boot, one clock for every process of the machine) within a range of that lock's own.
// The locks are of the open folder, so they go with this descriptor only, at the latest with
// the process. Where the folder takes no such lock, nobody waits in turn.
class Turns
{
public:
    Turns(const QByteArray& folder, const QByteArray& fileName) : folder(folder)
    {
        // FNV-1a: the same range in every process.
        quint32 hash = 2166136261u;
        for (const char c : fileName)
            hash = (hash ^ quint8(c)) * 16777619u;
        base = (qint64(hash % kRanges) + 1) << kTimeBits;
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        ticket = (qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000) & ((qint64(1) << kTimeBits) - 1);
    }
    ~Turns()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    // When the first program that began to wait before this one, at `from` or later, began to
    // wait; -1 when none waits.
    qint64 first(qint64 from)
    {
        if (from >= ticket || !open())
            return -1;
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = base + from;
        probe.l_len = ticket - from;
        if (::fcntl(descriptor, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
            return -1;
        return probe.l_start - base;
    }
    void wait()
    {
        if (waiting || !open())
            return;
        struct flock mark {};
        mark.l_type = F_RDLCK;
        mark.l_whence = SEEK_SET;
        mark.l_start = base + ticket;
        mark.l_len = 1;
        waiting = ::fcntl(descriptor, F_OFD_SETLK, &mark) == 0;
    }

private:
    static constexpr int kTimeBits = 50; // 35 years
    static constexpr quint32 kRanges = 4096;

    bool open()
    {
        if (descriptor < 0 && !unopenable) {
            descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            unopenable = descriptor < 0;
        }
        return descriptor >= 0;
    }

    QByteArray folder;
    qint64 base = 0;
    qint64 ticket = 0;
    int descriptor = -1;
    bool unopenable = false;
    bool waiting = false;
};

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

const QString kHeldByAnother = QStringLiteral("is held by another program");

} // namespace

RVKSettingsLock::RVKSettingsLock(const QString& lockName)
    : name(QFile::encodeName(lockName)), folder(QFile::encodeName(QFileInfo(lockName).absolutePath()))
{
}

RVKSettingsLock::~RVKSettingsLock()
{
    unlock();
}

void RVKSettingsLock::unlock()
{
    if (descriptor < 0)
        return;
    // Removed while still held, so that no one takes it for stale in between.
    struct stat status {};
    status.st_dev = device;
    status.st_ino = inode;
    removeIfSame(name, status);
    ::close(descriptor);
    descriptor = -1;
}

RVKSettingsLock::Outcome RVKSettingsLock::take(int timeout)
{
    if (isLocked())
        return Outcome::Taken;
    QElapsedTimer clock;
    clock.start();
    Turns turns(folder, QFileInfo(QFile::decodeName(name)).fileName().toUtf8());
    // Programs that began to wait before `passed` are passed over: they let the free lock go by.
    qint64 passed = 0;
    qint64 first = -1;
    qint64 firstSince = 0;
    // The lock changed under the look: looked at again at once, a bounded number of times.
    int again = 0;
    for (;;) {
        reason.clear();
        Step step = judge();
        if (step == Step::Free) {
            const qint64 earlier = turns.first(passed);
            if (earlier < 0) {
                step = tryCreate();
            } else {
                step = Step::Held;
                reason = QStringLiteral("is waited for by another program first");
                if (earlier != first) {
                    first = earlier;
                    firstSince = clock.elapsed();
                } else if (clock.elapsed() - firstSince >= kTurnWait) {
                    passed = earlier + 1;
                    first = -1;
                    continue;
                }
            }
        } else if (step == Step::Held) {
            // Its turn is while another holds the lock.
            first = -1;
        }
        switch (step) {
        case Step::Taken:
            return Outcome::Taken;
        case Step::Failed:
            return Outcome::Failed;
        case Step::Again:
            if (++again < 100)
                continue;
            reason = kHeldByAnother;
            break;
        default:
            break;
        }
        again = 0;
        const qint64 left = timeout - clock.elapsed();
        if (left <= 0)
            return Outcome::Held;
        turns.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(qMin<qint64>(left, kPollInterval)));
    }
}

RVKSettingsLock::Step RVKSettingsLock::judge()
{
    struct stat status;
    if (::lstat(name.constData(), &status) != 0) {
        if (errno == ENOENT)
            return Step::Free;
        reason = QStringLiteral("cannot be read (%1)").arg(qt_error_string(errno));
        return Step::Failed;
    }
    // Never opened: QLockFile would read a pipe and wait for a writer.
    if (S_ISDIR(status.st_mode)) {
        reason = QStringLiteral("is a folder");
        return Step::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = QStringLiteral("is no regular file");
        return Step::Failed;
    }
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return Step::Again;
        // Not ours to judge: a live one, for all we know.
        reason = QStringLiteral("cannot be read (%1)").arg(qt_error_string(errno));
        return Step::Held;
    }
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return Step::Again;
    // A holder keeps it flocked from right after it made it. A look holds the flock too, to
    // remove it: one at a time, each removing only the file it looked at.
    const bool looking = ::flock(file.fd, LOCK_EX | LOCK_NB) == 0;
    const bool held = !looking && errno == EWOULDBLOCK;
    QByteArray head(kHeadSize + 1, '\0');
    const ssize_t read = ::pread(file.fd, head.data(), size_t(head.size()), 0);
    head.resize(read > 0 ? int(read) : 0);
    const Holder holder = holderOf(head);
    if (held) {
        reason = heldBy(holder);
        return Step::Held;
    }
    bool stale = false;
    switch (holder.kind) {
    case Holder::Kind::Here:
        stale = !runs(holder);
        break;
    case Holder::Kind::Ended:
        stale = true;
        break;
    case Holder::Kind::Elsewhere:
        stale = unchangedFor(status) > kForeignTime;
        break;
    case Holder::Kind::Garbled:
        stale = unchangedFor(status) > kFillTime;
        break;
    }
    if (!stale) {
        reason = heldBy(holder);
        return Step::Held;
    }
    if (removeIfSame(name, status))
        return Step::Free;
    if (errno == ENOENT)
        return Step::Again;
    const QString left = holder.kind == Holder::Kind::Garbled
        ? QStringLiteral("is left behind")
        : QStringLiteral("is left by process %1, which has ended,").arg(holder.pid);
    reason = QStringLiteral("%1 and cannot be removed (%2)").arg(left, qt_error_string(errno));
    return Step::Failed;
}

RVKSettingsLock::Step RVKSettingsLock::tryCreate()
{
    // With the permissions the user's file mask leaves of 0666, as QLockFile makes it.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST || errno == EINTR)
            return Step::Again;
        reason = QStringLiteral("cannot be made (%1)").arg(qt_error_string(errno));
        return Step::Failed;
    }
    struct stat status {};
    ::fstat(fd, &status);
    const auto drop = [&] {
        const int error = errno;
        removeIfSame(name, status);
        ::close(fd);
        errno = error;
    };
    // Another's look holds it for a moment.
    int tries = 0;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (++tries == 100) {
            drop();
            return Step::Again;
        }
        ::sched_yield();
    }
    if (const int error = writeWhole(fd, contents())) {
        errno = error;
        drop();
        reason = QStringLiteral("cannot be made (%1)").arg(qt_error_string(error));
        return Step::Failed;
    }
    // Taken for stale before it was held (its maker stopped in between) and removed: not ours.
    struct stat now;
    if (::lstat(name.constData(), &now) != 0 || now.st_dev != status.st_dev || now.st_ino != status.st_ino) {
        ::close(fd);
        return Step::Again;
    }
    descriptor = fd;
    device = status.st_dev;
    inode = status.st_ino;
    return Step::Taken;
}
