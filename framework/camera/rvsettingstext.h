#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The INI text of the settings store's files, read as QSettings reads it and changed as it writes
// it, so that the store writes its files itself: every byte known before it goes to disk, and a
// user's lines, comments and order kept where QSettings would rewrite the whole file.
namespace RVKSettingsText {

// One logical line as QSettings splits a file: [start, end), without its line break; `equals` is
// the first '=' outside quotes, or -1.
struct Line
{
    int start = 0;
    int end = 0;
    int equals = -1;
};

// The next logical line from `pos`: leading blanks and comment lines (';' first) skipped, a quoted
// part and an escaped line break continue it, an unquoted ';' or line break ends it. False at the
// end of `data`.
bool nextLine(const QByteArray& data, int& pos, Line& line);

// A key to give a value: its name as QSettings addresses it ("group/key"), and a text, a number or
// a list of texts.
struct Change
{
    QString key;
    QVariant value;
    // A default: a key the file has keeps its value.
    bool onlyIfMissing = false;
};

// `contents`, a file as QSettings reads it, with `changes` made: the line QSettings takes a key
// from gets the new value in place of the old one; a key without one gets a line at the end of
// its section's last block, or in a new section at the end of the file. Values and names are
// written as QSettings writes them in the store's encoding, and every other byte stays, but for a
// byte order mark, which goes; when nothing changes, `text` is `contents` as it is. False when
// QSettings would not read the changes back from the text so made (a line whose quotes run to the
// end of the file swallows what comes after it, and so does one whose escape takes in the line
// break after it).
bool withChanges(const QByteArray& contents, const QVector<Change>& changes, QByteArray& text);

// A file written anew, as QSettings writes a new one, with the keys of `read` (those QSettings
// reads from a file, with their values) and `changes` made, for a file whose own lines cannot
// take the changes. A key QSettings lists but cannot look up (an empty part in its name: "a//b",
// "/a") has no value to write: it goes into `left` instead. False as withChanges.
bool anew(const QVector<Change>& read, const QVector<Change>& changes, QByteArray& text, QStringList& left);

// A key as QSettings addresses it: without empty parts ("a//b/" is "a/b").
QString normalizedKey(const QString& key);

}  // namespace RVKSettingsText
