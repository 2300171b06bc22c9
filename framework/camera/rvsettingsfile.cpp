#include "rvsettingsfile.h"

#include "regularfile.h"
#include "rvsettingscodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    return unsigned((c | 0x20) - 'a' + 10);
}

struct Line
{
    int start = 0;
    int end = 0;
    int equals = -1;
};

// The next logical line from `pos`: leading blanks skipped, comment lines (';' first) skipped,
// a quoted part and an escaped line break continue it, an unquoted ';' or line break ends it.
bool nextLine(const QByteArray& data, int& pos, Line& line)
{
    const int size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    int start = pos;
    while (start < size && isLineSpace(data[start]))
        ++start;
    int i = start;
    while (i < size) {
        const char ch = data[i++];
        if (ch == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size) {
                    const char after = data[i];
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isLineSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.start = start;
    line.end = i;
    return i > start;
}

char simpleEscape(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"': return '"';
    case '?': return '?';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
    }
}

// "@String(" is not among them: QSettings reads it as the text inside, and writes a text that
// holds a NUL character so.
const std::array<QLatin1String, 7> kDecodedForms = {
    {QLatin1String("@ByteArray("), QLatin1String("@Variant("), QLatin1String("@DateTime("),
     QLatin1String("@Rect("), QLatin1String("@Size("), QLatin1String("@Point("),
     QLatin1String("@Invalid(")}};

// The beginning of one text of a value, as long as the longest form. The forms are ASCII, and the
// store's codec reads an ASCII byte as that character and any other byte (alone or beginning a
// sequence) as a character beyond ASCII: the bytes need no decoding to tell a form, and any
// character beyond ASCII stands as one that begins none.
class TextStart
{
public:
    // One UTF-16 unit (of an escape).
    void add(unsigned unit)
    {
        if (length < kLongest)
            chars[length++] = unit < 0x80 ? char(unit) : kBeyondAscii;
    }
    // A run of plain bytes, as the codec reads it.
    void addBytes(const char* bytes, int count)
    {
        for (int i = 0; i < count && length < kLongest; ++i)
            add(uchar(bytes[i]));
    }
    bool isDecodedForm() const
    {
        if (length == 0 || chars[0] != '@')
            return false;
        for (const QLatin1String& form : kDecodedForms) {
            if (form.size() <= length && std::memcmp(chars, form.data(), size_t(form.size())) == 0)
                return true;
        }
        return false;
    }
    void clear() { length = 0; }

private:
    static constexpr int kLongest = 11; // "@ByteArray("
    static constexpr char kBeyondAscii = char(0x80);
    char chars[kLongest] = {};
    int length = 0;
};

// Whether one of the texts of a value (data[from, to)), as QSettings unescapes them, begins with
// a form it decodes: one text per comma-separated element, blanks before an element dropped.
// Each run of plain bytes would go through the codec on its own, as in QSettings.
bool holdsDecodedForm(const QByteArray& data, int from, int to)
{
    TextStart text;
    bool inQuotes = false;
    bool skipBlanks = true;
    int i = from;
    while (i < to) {
        if (skipBlanks) {
            while (i < to && (data[i] == ' ' || data[i] == '\t'))
                ++i;
            skipBlanks = false;
            continue;
        }
        const char ch = data[i];
        if (ch == '\\') {
            if (++i >= to)
                break;
            const char escaped = data[i++];
            if (const char plain = simpleEscape(escaped)) {
                text.add(uchar(plain));
            } else if (escaped == 'x') {
                if (i < to && isHexDigit(data[i])) {
                    unsigned code = 0;
                    while (i < to && isHexDigit(data[i]))
                        code = (code << 4) + hexValue(data[i++]);
                    text.add(code & 0xffffu);
                }
            } else if (escaped >= '0' && escaped <= '7') {
                unsigned code = unsigned(escaped - '0');
                while (i < to && data[i] >= '0' && data[i] <= '7')
                    code = (code << 3) + unsigned(data[i++] - '0');
                text.add(code & 0xffffu);
            } else if (escaped == '\n' || escaped == '\r') {
                if (i < to && (data[i] == '\n' || data[i] == '\r') && data[i] != escaped)
                    ++i;
            }
            // Any other escaped character is dropped.
        } else if (ch == '"') {
            ++i;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks = true;
        } else if (ch == ',' && !inQuotes) {
            if (text.isDecodedForm())
                return true;
            text.clear();
            ++i;
            skipBlanks = true;
        } else {
            int j = i + 1;
            while (j < to && data[j] != '\\' && data[j] != '"' && data[j] != ',')
                ++j;
            text.addBytes(data.constData() + i, j - i);
            i = j;
        }
    }
    return text.isDecodedForm();
}

// The file's bytes up to one over the size bound, without a buffer of the bound's size for a
// file of a few KiB: first as much as the file holds and one byte more, to tell that it ended
// there; a file that grew meanwhile in further steps. A read short of its step ends at the file's
// end.
QByteArray readBounded(QFile& file)
{
    constexpr qint64 kStep = 64 * 1024;
    const qint64 bound = RVKSettingsFile::kMaxSize + 1;
    QByteArray data;
    qint64 step = qMin(qMax<qint64>(file.size(), 0) + 1, bound);
    for (;;) {
        const int before = data.size();
        data.resize(before + int(step));
        const qint64 got = file.read(data.data() + before, step);
        data.resize(before + int(qMax<qint64>(got, 0)));
        if (got < step || data.size() >= bound)
            return data;
        step = qMin(kStep, bound - data.size());
    }
}

// The system's error number when no file can be made in `folder`; 0 when one can.
int folderWriteError(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat status;
    if (::stat(name.constData(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    return ::access(name.constData(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

namespace RVKSettingsFile {

QTextCodec* codec()
{
    return RVKSettingsCodec::instance();
}

bool isUsable(const QByteArray& contents)
{
    if (contents.size() > kMaxSize)
        return false;
    int pos = 0;
    Line line;
    while (nextLine(contents, pos, line)) {
        if (contents[line.start] == '[' || line.equals < 0)
            continue;
        if (holdsDecodedForm(contents, line.equals + 1, line.end))
            return false;
    }
    return true;
}

State state(const QString& path, int* error, QByteArray* contents)
{
    const RegularFile regular(path);
    int failure = regular.error();
    switch (regular.state()) {
    case RegularFile::State::Open: {
        QFile file;
        // Unbuffered: read in steps of its own, into the one array.
        if (file.open(regular.descriptor(), QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            const QByteArray read = readBounded(file);
            if (read.size() > kMaxSize || !isUsable(read))
                return State::Unusable;
            if (contents)
                *contents = read;
            return State::Usable;
        }
        failure = EBADF;
        break;
    }
    case RegularFile::State::NotRegular:
        return State::NotRegular;
    case RegularFile::State::Unknown:
        break;
    case RegularFile::State::Unopenable: {
        if (failure == ENOENT || failure == ENOTDIR)
            return State::Missing;
        // A socket is not opened at all; whatever else refuses the open is there all the same.
        struct stat status;
        if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
            if (!S_ISREG(status.st_mode))
                return State::NotRegular;
        } else if (errno == ENOENT) {
            return State::Missing;
        }
        break;
    }
    }
    if (error)
        *error = failure;
    return State::Unreadable;
}

QString finalTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

int writeError(const QString& path)
{
    const QString target = finalTarget(path);
    for (const QString& folder : {QFileInfo(path).absolutePath(), QFileInfo(target).absolutePath()}) {
        if (const int error = folderWriteError(folder))
            return error;
    }
    const int descriptor = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor >= 0) {
        ::close(descriptor);
        return 0;
    }
    return errno == ENOENT ? 0 : errno;
}

QString takeLock(QLockFile& lock, const QString& lockName, int timeout)
{
    const QByteArray name = QFile::encodeName(lockName);
    struct stat status;
    // Never taken, so not worth the wait.
    if (::lstat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return QStringLiteral("is a folder");
    if (lock.tryLock(timeout))
        return QString();
    qint64 pid = 0;
    QString host;
    QString application;
    const bool told = lock.getLockInfo(&pid, &host, &application)
        && (host.isEmpty() || host == QSysInfo::machineHostName());
    if (told && processRuns(pid))
        return QStringLiteral("is held by process %1").arg(pid);
    // Left behind: QLockFile removes it only through a descriptor open for writing.
    const QString left = told ? QStringLiteral("is left by process %1, which has ended,").arg(pid)
                              : QStringLiteral("is left behind");
    const int descriptor = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return QStringLiteral("%1 and cannot be removed (%2)").arg(left, qt_error_string(errno));
    ::close(descriptor);
    return QStringLiteral("%1 and cannot be taken").arg(left);
}

int spaceError(const QString& path)
{
    const QString target = finalTarget(path);
    QByteArray name = QFile::encodeName(target + QStringLiteral(".space-XXXXXX"));
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    struct stat status;
    const qint64 size = ::stat(QFile::encodeName(target).constData(), &status) == 0 ? qint64(status.st_size) : 0;
    const QByteArray block(64 * 1024, '\0');
    int error = 0;
    for (qint64 left = size + block.size(); left > 0 && error == 0;) {
        const ssize_t written = ::write(descriptor, block.constData(), size_t(qMin<qint64>(left, block.size())));
        if (written < 0 && errno != EINTR)
            error = errno;
        else if (written > 0)
            left -= written;
    }
    if (error == 0 && ::fsync(descriptor) != 0)
        error = errno;
    ::close(descriptor);
    ::unlink(name.constData());
    return error;
}

bool dropByteOrderMark(const QString& path)
{
    QByteArray contents;
    {
        const RegularFile regular(path);
        QFile file;
        if (!regular.isOpen() || !file.open(regular.descriptor(), QIODevice::ReadOnly))
            return true;
        if (file.peek(3) != QByteArrayLiteral("\xef\xbb\xbf"))
            return true;
        contents = file.read(kMaxSize + 1);
    }
    // Grown past the bound since it was checked: the next check keeps it aside whole.
    if (contents.size() > kMaxSize)
        return true;
    QSaveFile save(path);
    return save.open(QIODevice::WriteOnly) && save.write(contents.mid(3)) == contents.size() - 3 && save.commit();
}

Trial tryWrite(const QString& path, const QByteArray& contents, const QVariantMap& changes)
{
    Trial trial;
    QTemporaryFile copy(path + QStringLiteral(".trial-XXXXXX"));
    if (!copy.open()) {
        trial.error = folderWriteError(QFileInfo(path).absolutePath());
        return trial;
    }
    // Without the mark, as the store writes the file.
    const QByteArray plain = contents.startsWith("\xef\xbb\xbf") ? contents.mid(3) : contents;
    if (copy.write(plain) != plain.size() || !copy.flush()) {
        trial.error = spaceError(copy.fileName());
        return trial;
    }
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        settings.setIniCodec(codec());
        for (auto change = changes.cbegin(); change != changes.cend(); ++change)
            settings.setValue(change.key(), change.value());
        settings.sync();
        if (settings.status() == QSettings::AccessError) {
            trial.error = spaceError(copy.fileName());
            return trial;
        }
    }
    trial.ran = true;
    trial.usable = state(copy.fileName()) == State::Usable;
    return trial;
}

bool isUsable(const QString& path)
{
    const State found = state(path);
    return found != State::Unusable && found != State::NotRegular;
}

}  // namespace RVKSettingsFile
