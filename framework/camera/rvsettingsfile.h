#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QSettings;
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
    Missing,    // nothing there: the store writes the file afresh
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

// The system's error number when the file at `path` cannot be written (a missing one is made): a
// file that is not open for writing is left as it is, as QSettings leaves it; the write makes a
// lock file and a new file beside the link's final target, which then replaces it, and a lock
// file beside the link. A folder that is missing gives ENOENT, a folder path that is no folder
// ENOTDIR. 0 when it can.
int writeError(const QString& path);

// The file a write of `path` replaces: links followed to their final target, as QSettings' own
// write follows them.
QString finalTarget(const QString& path);

// How a write of a settings file went.
struct Write
{
    enum class Outcome {
        Done,    // written, or nothing to write
        Waiting, // another program holds the file's lock: to be tried again
        Failed,  // the file cannot be written: its folder, its lock, a full disk...
    };
    Outcome outcome = Outcome::Done;
    QString why; // Waiting, Failed: why, to follow "cannot be written ("
};

// The one write of a settings file. Under the lock of the link's final target, and for a link
// also the link's own (RVKSettingsLock, taken within `lockWait` ms; QSettings of other programs
// takes them too), `compose` makes the new text from the file as it is then, or returns false
// when there is nothing to write. The text goes into a new file beside the link's final target,
// with the target's owner and permissions where they may be set; only when every byte is written
// and synced does it take the target's name, so the file is replaced whole or not at all, never
// written in place. What a killed write left beside the target is removed first.
Write write(const QString& path, int lockWait, const std::function<bool(QByteArray& text)>& compose);

// Reads the file of `settings` again where it changed on disk, and decodes all of it in the
// store's encoding: a byte order mark QSettings reads switches it to its own UTF-8 codec, which
// reads the file otherwise than the check judged it. Every section is read at once, so that each
// key reads as in QSettings' reading of the whole file: looked up alone, a key is sought only in
// the section whose name sorts just below it ("[Directory\Archive]" hides "[Directory]").
// Run after a settings object is made, and whenever it is to see the file as it is now.
void reread(QSettings& settings);

// A missing file, or one that cannot be opened, is usable: QSettings reads it as empty. One that
// is no regular file is not.
bool isUsable(const QString& path);

}  // namespace RVKSettingsFile
