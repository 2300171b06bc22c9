#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class QLockFile;
class QTextCodec;

// Whether QSettings may read an INI file of the settings store.
//
// The store writes texts, numbers and lists of texts only. QSettings turns a value that starts
// with one of its "@" forms ("@Variant(", "@ByteArray(", "@DateTime(", ...) into another type,
// and the data stream inside "@Variant(" or "@DateTime(" can claim any size: QSettings then
// throws from deep inside its parser. Such a value is never the store's, so a file holding one
// is not usable. The values are located with the INI rules QSettings reads them by (lines,
// comments, quotes, escapes, comma lists), and decoded as the store's settings objects decode
// them (RVKSettingsCodec); "@@" is the escaped "@" and stays usable, and so does "@String(": the
// form in which QSettings writes back a text that holds a NUL character, read as the text inside.
namespace RVKSettingsFile {

// Larger files are not read at all: the store's own are a few KiB.
constexpr qint64 kMaxSize = 1024 * 1024;

// The encoding of the store's files (QSettings::setIniCodec): a folder name written by hand in
// UTF-8 is read as it is, and earlier files, whose other characters QSettings wrote as escapes,
// read as before.
QTextCodec* codec();

bool isUsable(const QByteArray& contents);

// What a settings file at a path is to the store.
enum class State {
    Missing,    // nothing there: QSettings writes the file afresh
    Usable,     // a regular file that QSettings may read
    Unusable,   // a regular file whose contents QSettings cannot read safely
    NotRegular, // a directory, pipe, socket or device: neither read (a pipe would keep QSettings
                // waiting for a writer) nor saved over
    Unreadable, // there, but not open for reading (no permission...): QSettings would read it as
                // empty and save over what it holds
};

// Tells without waiting; `error` gets the system's error number of an Unreadable file, and
// `contents` the bytes of a Usable one.
State state(const QString& path, int* error = nullptr, QByteArray* contents = nullptr);

// The system's error number when QSettings could not write the file at `path` (a missing one is
// made): it opens an existing file for reading and writing, makes its lock file beside the path
// and a new file beside the link's final target, which then replaces it. A folder that is missing
// gives ENOENT, a folder path that is no folder ENOTDIR. 0 when it can.
int writeError(const QString& path);

// The file a write of `path` replaces: QSaveFile follows links to their final target.
QString finalTarget(const QString& path);

// Takes `lock`, made over `name` (QSettings' lock of a file, "<file>.lock"), within `timeout`
// milliseconds; empty when it did, else why not, to follow the name in a sentence ("is a
// folder"). QSettings waits for it without a limit, and never removes a folder, a lock of a
// running process, or one it cannot open for writing.
QString takeLock(QLockFile& lock, const QString& name, int timeout);

// The system's error number for a write of the file at `path` that would not fit, or that failed
// only when it was committed (QSettings tells no more): a write of its size and 64 KiB more beside
// its final target, synced and removed, tells a full disk or a file size limit. 0 when that
// succeeds.
int spaceError(const QString& path);

// Drops a byte order mark that begins the regular file at `path`: QSettings would read the file
// with its own UTF-8 codec from then on. Written like QSettings' own write, which drops it anyway;
// false when that write failed.
bool dropByteOrderMark(const QString& path);

// The settings file at `path` written with `changes` as the store's settings object writes it,
// tried on a copy beside it (the write may make it larger than the size bound).
struct Trial
{
    bool ran = false;    // false: the copy could not be written
    bool usable = false; // the copy, once written, is Usable
    int error = 0;       // why it did not run: the system's error number, or 0
};
Trial tryWrite(const QString& path, const QByteArray& contents, const QVariantMap& changes);

// A missing file, or one that cannot be opened, is usable: QSettings reads it as empty. One that
// is no regular file is not.
bool isUsable(const QString& path);

}  // namespace RVKSettingsFile
