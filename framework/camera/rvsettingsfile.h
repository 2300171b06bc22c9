#pragma once

#include <QByteArray>
#include <QString>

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
// made): it opens an existing file for reading and writing, and makes a lock file and a new
// file in its folder, which then replaces it. 0 when it can.
int writeError(const QString& path);

// A missing file, or one that cannot be opened, is usable: QSettings reads it as empty. One that
// is no regular file is not.
bool isUsable(const QString& path);

}  // namespace RVKSettingsFile
