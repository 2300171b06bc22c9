#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A file the user chose in a dialog, read whole into memory in one go. A dialog lists pipes and
// devices beside files, and another program may save over a file at any time: the file is
// opened without blocking, taken only when it is a regular file, refused by its size before
// anything is read, and read once, so that what a caller checks is what it then decodes,
// uploads or loads. Shared by the assistants.
namespace ChosenFile {

enum class Outcome {
    Read,       // `bytes` holds the whole file
    Unopenable, // it could not be opened (missing, no permission...)
    NotRegular, // a directory, pipe, socket or device
    TooLarge,   // larger than the bound it was read with
    NoMemory,   // its bytes did not fit into memory
    ReadFailed, // reading it failed part way
};

struct Result
{
    Outcome outcome = Outcome::Unopenable;
    QByteArray bytes; // the whole file, when Read
    QByteArray head;  // with TooLarge: its first bytes, as many as asked for (at most 4 KiB)
    qint64 size = -1; // the file's size when it was opened (-1: unknown)
    qint64 limit = 0; // the bound it was read with
    QString error;    // the system's reason, for Unopenable and ReadFailed

    bool ok() const { return outcome == Outcome::Read; }
};

// Reads the file at `path` when it is a regular file of at most `limit` bytes. A larger one
// gives only its first `headBytes` bytes, so that a caller can tell what it is.
Result read(const QString& path, qint64 limit, qint64 headBytes = 0);

// The line that says why the file was not read, e.g. "'<path>' is not a regular file."; empty
// for a file that was read.
QString refusalText(const QString& path, const Result& result);

} // namespace ChosenFile
