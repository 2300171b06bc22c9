// A lock file beside a settings file, as another program or a crash may leave it: its first byte
// ages it (odd: unchanged for an hour, even: just made), the rest is its contents. The store's
// lock judges it from its first kilobyte and never fails on a regular file: it is removed and
// taken, or waited for and left as it was; one unchanged for an hour is waited for only when it
// names a process that runs.

#include "fuzz_support.h"
#include "rvsettingslock.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool old = (data[0] & 1) != 0;
    const std::string path = fuzz::writeInput("settings.ini.lock", data + 1, size - 1);
    const QString name = QString::fromStdString(path);
    if (old) {
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
            std::abort();
    }
    const QByteArray contents(reinterpret_cast<const char*>(data + 1), int(size - 1));
    RVKSettingsLock lock(name);
    switch (lock.take(0)) {
    case RVKSettingsLock::Outcome::Taken:
        if (readAll(name).split('\n').value(0) != QByteArray::number(qint64(::getpid())))
            std::abort();
        lock.unlock();
        if (QFile::exists(name))
            std::abort();
        break;
    case RVKSettingsLock::Outcome::Held: {
        if (readAll(name) != contents)
            std::abort();
        if (old) {
            const QString prefix = QStringLiteral("is held by process ");
            if (!lock.why().startsWith(prefix))
                std::abort();
            bool number = false;
            const qint64 pid = lock.why().mid(prefix.size()).section(' ', 0, 0).toLongLong(&number);
            if (!number || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
                std::abort();
        }
        QFile::remove(name);
        break;
    }
    case RVKSettingsLock::Outcome::Failed:
        std::abort();
    }
    return 0;
}
