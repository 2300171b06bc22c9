#pragma once

#include <QByteArray>
#include <QString>

// Whether QSettings may read an INI file of the settings store.
//
// The store writes texts, numbers and lists of texts only. QSettings turns a value that starts
// with one of its "@" forms ("@Variant(", "@ByteArray(", "@DateTime(", ...) into another type,
// and the data stream inside "@Variant(" or "@DateTime(" can claim any size: QSettings then
// throws from deep inside its parser. Such a value is never the store's, so a file holding one
// is not usable. The values are located with the INI rules QSettings reads them by (lines,
// comments, quotes, escapes, comma lists); "@@" is the escaped "@" and stays usable.
namespace RVKSettingsFile {

// Larger files are not read at all: the store's own are a few KiB.
constexpr qint64 kMaxSize = 1024 * 1024;

bool isUsable(const QByteArray& contents);

// A missing file, or one that cannot be opened, is usable: QSettings reads it as empty. One that
// is in the way is not.
bool isUsable(const QString& path);

// Whether `path` holds something other than a regular file (a directory, pipe, socket or
// device): QSettings must neither read it (a pipe would keep it waiting for a writer) nor save
// over it. Tells without waiting.
bool isInTheWay(const QString& path);

}  // namespace RVKSettingsFile
