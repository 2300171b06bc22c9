#include "chosenfile.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ChosenFile {

namespace {

// Closes the descriptor on every way out.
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

    const int fd;
};

// What a QByteArray can hold.
constexpr qint64 kLargestInMemory = qint64(std::numeric_limits<int>::max()) - 64;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a caller may ask of a file's head.
constexpr qint64 kLargestHead = 4096;

// Up to `count` bytes from the start of the file; fewer (or none) when reading fails.
QByteArray readHead(int fd, qint64 count)
{
    QByteArray head(int(qBound<qint64>(0, count, kLargestHead)), '\0');
    qint64 total = 0;
    while (total < head.size()) {
        const ssize_t got = ::pread(fd, head.data() + total, size_t(head.size() - total), total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += got;
    }
    head.truncate(int(total));
    return head;
}

} // namespace

Result read(const QString& path, qint64 limit, qint64 headBytes)
{
    Result result;
    result.limit = limit;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty()) {
        result.error = systemError(ENOENT);
        return result;
    }
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer, and some devices
    // wait for a carrier. A regular file takes no notice of it.
    int fd = -1;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.error = systemError(errno);
        return result;
    }
    const Descriptor file(fd);
    struct stat status;
    if (::fstat(file.fd, &status) != 0) {
        result.outcome = Outcome::ReadFailed;
        result.error = systemError(errno);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.outcome = Outcome::NotRegular;
        return result;
    }
    result.size = qint64(status.st_size);
    if (result.size > limit || limit < 0) {
        result.outcome = Outcome::TooLarge;
        result.head = readHead(file.fd, headBytes);
        return result;
    }
    if (result.size > kLargestInMemory) {
        result.outcome = Outcome::NoMemory;
        return result;
    }
    limit = qMin(limit, kLargestInMemory);

    const auto fail = [&result](Outcome outcome) {
        result.bytes = QByteArray();
        result.outcome = outcome;
        return result;
    };
    // One byte beyond the size seen: a file that grew meanwhile is still read to its end, up to
    // the bound.
    qint64 total = 0;
    qint64 room = qMin(result.size + 1, limit + 1);
    for (;;) {
        if (total == result.bytes.size()) {
            if (total > limit) {
                result.size = total;
                result.head = result.bytes.left(int(qBound<qint64>(0, headBytes, kLargestHead)));
                return fail(Outcome::TooLarge);
            }
            try {
                result.bytes.resize(int(room));
            } catch (const std::bad_alloc&) {
                return fail(Outcome::NoMemory);
            }
            room = qMin(limit + 1, room * 2 + 4096);
        }
        const ssize_t got =
            ::read(file.fd, result.bytes.data() + total, size_t(result.bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = systemError(errno);
            return fail(Outcome::ReadFailed);
        }
        if (got == 0)
            break;
        total += got;
    }
    result.bytes.truncate(int(total));
    result.size = total;
    result.outcome = Outcome::Read;
    return result;
}

QString refusalText(const QString& path, const Result& result)
{
    switch (result.outcome) {
    case Outcome::Read:
        return QString();
    case Outcome::Unopenable:
        return QCoreApplication::translate("ChosenFile", "'%1' could not be opened: %2.")
            .arg(path, result.error);
    case Outcome::NotRegular:
        return QCoreApplication::translate("ChosenFile", "'%1' is not a regular file.").arg(path);
    case Outcome::TooLarge:
        return QCoreApplication::translate("ChosenFile",
                                           "'%1' holds %2 bytes, more than the %3 bytes such a "
                                           "file can hold.")
            .arg(path)
            .arg(result.size)
            .arg(result.limit);
    case Outcome::NoMemory:
        return QCoreApplication::translate("ChosenFile",
                                           "'%1' (%2 bytes) does not fit into memory.")
            .arg(path)
            .arg(result.size);
    case Outcome::ReadFailed:
        return QCoreApplication::translate("ChosenFile", "'%1' could not be read: %2.")
            .arg(path, result.error);
    }
    return QString();
}

} // namespace ChosenFile
