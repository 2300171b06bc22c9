/*
 * Reads a file the user chose through RegularFile, which opens it and reports what it is. The
 * file's size is checked against the caller's bound and against what a QByteArray can hold before
 * any byte is read. The read loop grows its buffer in steps until the end of the file. A file that
 * grew after its size was taken is therefore still refused as TooLarge once it passes the bound.
 * refusalText turns each outcome of read into a translated line for the user.
 */
#include "chosenfile.h"

#include "regularfile.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <unistd.h>

namespace ChosenFile {

namespace {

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
    // Capped at 4096 bytes. pread reads from offset `total` without moving the descriptor's
    // position, and short reads repeat until the count is met or the file ends.
    QByteArray head(int(qBound<qint64>(0, count, kLargestHead)), '\0');
    qint64 total = 0;
    while (total < head.size()) {
        const ssize_t got = ::pread(fd, head.data() + total, size_t(head.size() - total), total);
        // Interrupted by a signal: the same read is tried again.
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
    const RegularFile file(path);
    switch (file.state()) {
    case RegularFile::State::Open:
        break;
    // `outcome` keeps its default, Unopenable.
    case RegularFile::State::Unopenable:
        result.error = systemError(file.error());
        return result;
    case RegularFile::State::NotRegular:
        result.outcome = Outcome::NotRegular;
        return result;
    case RegularFile::State::Unknown:
        result.outcome = Outcome::ReadFailed;
        result.error = systemError(file.error());
        return result;
    }
    result.size = file.size();
    // A negative bound refuses every file. The head is still read, so the caller can tell what was
    // chosen.
    if (result.size > limit || limit < 0) {
        result.outcome = Outcome::TooLarge;
        result.head = readHead(file.descriptor(), headBytes);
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
    // For example, with size 1000 and limit 5000, the first buffer holds 1001 bytes and room
    // becomes min(5001, 2*1001+4096) = 5001. A 1000-byte file then ends with a read of 0. If a
    // 1001st byte arrives, the buffer grows to 5001, and filling that makes total > limit, which
    // is TooLarge.
    qint64 room = qMin(result.size + 1, limit + 1);
    for (;;) {
        if (total == result.bytes.size()) {
            if (total > limit) {
                result.size = total;
                result.head = result.bytes.left(int(qBound<qint64>(0, headBytes, kLargestHead)));
                return fail(Outcome::TooLarge);
            }
            try {
                // An allocation failure that surfaces as std::bad_alloc is reported as NoMemory
                // instead of ending the program.
                result.bytes.resize(int(room));
            } catch (const std::bad_alloc&) {
                return fail(Outcome::NoMemory);
            }
            room = qMin(limit + 1, room * 2 + 4096);
        }
        const ssize_t got =
            ::read(file.descriptor(), result.bytes.data() + total, size_t(result.bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.error = systemError(errno);
            return fail(Outcome::ReadFailed);
        }
        // End of file: `total` is the whole file.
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
    // Reached only for a value outside the enum.
    return QString();
}

} // namespace ChosenFile
