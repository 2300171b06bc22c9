#include "rvsettingsfile.h"

#include "regularfile.h"
#include "rvsettingscodec.h"
#include "rvsettingslock.h"
#include "rvsettingstext.h"
#include "wholewrite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Whether `name` is what a write of the file `file` leaves beside it while it runs: this store's
// "<file>.writing-XXXXXX", and an earlier store's "<file>.space-XXXXXX", "<file>.trial-XXXXXX"
// with its lock, and "<file>.before-write[-N]".
bool isLeftover(const char* name, const QByteArray& file)
{
    if (std::strncmp(name, file.constData(), size_t(file.size())) != 0 || name[file.size()] != '.')
        return false;
    const char* rest = name + file.size() + 1;
    // Six letters or digits of ASCII, whatever the locale.
    const auto randomPart = [](const char* part) {
        for (int i = 0; i < 6; ++i) {
            const char c = part[i];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }
        return true;
    };
    for (const char* kind : {"writing-", "space-", "trial-"}) {
        const size_t length = std::strlen(kind);
        if (std::strncmp(rest, kind, length) != 0 || !randomPart(rest + length))
            continue;
        const char* end = rest + length + 6;
        return *end == '\0' || (rest[0] == 't' && std::strcmp(end, ".lock") == 0);
    }
    if (std::strncmp(rest, "before-write", 12) != 0)
        return false;
    rest += 12;
    if (*rest == '\0')
        return true;
    if (*rest++ != '-' || *rest == '\0')
        return false;
    for (; *rest != '\0'; ++rest) {
        if (*rest < '0' || *rest > '9')
            return false;
    }
    return true;
}

// Removes the files that killed writes of the file at `path` left beside it.
void removeLeftovers(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray file = QFile::encodeName(info.fileName());
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLeftover(entry->d_name, file))
            continue;
        const QByteArray leftover = folder + '/' + entry->d_name;
        struct stat status;
        if (::lstat(leftover.constData(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(leftover.constData());
    }
    ::closedir(dir);
}

// A new file beside `target` for its next version; its descriptor, or -1 with errno set. Made with
// the permissions the user's file mask leaves of 0666.
int makeSibling(const QByteArray& target, QByteArray& name)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".writing-";
        for (int i = 0; i < 6; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        const int descriptor =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

qint64 milliseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// Puts `text` in the place of the file at `target` (a regular file, or missing): written whole
// into a new file beside it and synced before it takes the name. The system's error number, or 0.
int replace(const QString& target, const QByteArray& text)
{
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old;
    const bool replacing = ::stat(targetName.constData(), &old) == 0;
    QByteArray name;
    const int descriptor = makeSibling(targetName, name);
    if (descriptor < 0)
        return errno;
    int error = 0;
    struct stat made;
    if (replacing) {
        // Root writing a user's settings leaves them the user's: the owner first, as a change of
        // owner clears the set-id bits.
        if (::fchown(descriptor, old.st_uid, old.st_gid) != 0) {
            // Not the writer's to give away: the file becomes its writer's, as a new one would.
        }
        if (::fchmod(descriptor, old.st_mode & 07777) != 0) {
            // A file system without modes (FAT) has the modes of its mount.
        }
    } else {
        // Root making a file in another user's folder (an assistant started with sudo and the
        // user's HOME) makes it theirs, as the user's own programs must go on writing it.
        struct stat folder;
        if (::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &folder) == 0
            && folder.st_uid != ::geteuid() && ::fchown(descriptor, folder.st_uid, folder.st_gid) != 0) {
            // Not the writer's to give away: the file stays its writer's.
        }
    }
    error = writeWhole(descriptor, text);
    // QSettings tells a changed file by its size and its modification time in milliseconds: a
    // version of the same size within the same millisecond would go unread.
    if (replacing && error == 0 && ::fstat(descriptor, &made) == 0
        && milliseconds(made.st_mtim) <= milliseconds(old.st_mtim)) {
        const qint64 later = milliseconds(old.st_mtim) + 1;
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(later / 1000), long(later % 1000) * 1000000}};
        ::futimens(descriptor, times);
    }
    if (error == 0 && ::fsync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(name.constData(), targetName.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(name.constData());
        return error;
    }
    // The new name lasts through a power cut too.
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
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
    RVKSettingsText::Line line;
    while (RVKSettingsText::nextLine(contents, pos, line)) {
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
    // What is no regular file, or cannot be read, is left as it is anyway.
    struct stat status;
    if (::stat(QFile::encodeName(target).constData(), &status) == 0
        && (!S_ISREG(status.st_mode) || ::access(QFile::encodeName(target).constData(), R_OK) != 0))
        return 0;
    const int descriptor = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor >= 0) {
        ::close(descriptor);
        return 0;
    }
    return errno == ENOENT ? 0 : errno;
}

Write write(const QString& path, int lockWait, const std::function<bool(QByteArray& text)>& compose)
{
    Write result;
    if (const int error = writeError(path)) {
        result.outcome = Write::Outcome::Failed;
        result.why = qt_error_string(error);
        return result;
    }
    // The lock of the file written, which every writer of it takes by whatever path it reaches
    // it; for a link also the link's own, which QSettings of other programs takes that write
    // through it. The target's first, in every program.
    const QString target = finalTarget(path);
    QStringList lockNames{target + QStringLiteral(".lock")};
    if (target != QFileInfo(path).absoluteFilePath())
        lockNames << path + QStringLiteral(".lock");
    std::vector<std::unique_ptr<RVKSettingsLock>> locks;
    QElapsedTimer waited;
    waited.start();
    for (const QString& lockName : lockNames) {
        locks.push_back(std::make_unique<RVKSettingsLock>(lockName));
        const RVKSettingsLock::Outcome taken = locks.back()->take(int(qMax<qint64>(0, lockWait - waited.elapsed())));
        if (taken != RVKSettingsLock::Outcome::Taken) {
            result.outcome = taken == RVKSettingsLock::Outcome::Held ? Write::Outcome::Waiting : Write::Outcome::Failed;
            result.why = QStringLiteral("its lock file %1 %2").arg(QDir::toNativeSeparators(lockName), locks.back()->why());
            return result;
        }
    }
    // Under the lock, which every writer of the file holds while it writes: what is left beside
    // the file now is a killed writer's.
    removeLeftovers(target);
    QByteArray text;
    if (!compose(text))
        return result;
    if (const int error = replace(target, text)) {
        result.outcome = Write::Outcome::Failed;
        result.why = qt_error_string(error);
    }
    return result;
}

void reread(QSettings& settings)
{
    settings.sync();
    // The codec decodes a section as it is parsed: first the codec, then every section.
    settings.setIniCodec(codec());
    settings.allKeys();
}

bool isUsable(const QString& path)
{
    const State found = state(path);
    return found != State::Unusable && found != State::NotRegular;
}

}  // namespace RVKSettingsFile
