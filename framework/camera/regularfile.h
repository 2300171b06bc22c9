#pragma once

#include <QString>
#include <QtGlobal>

// A file opened for reading only when it is a regular file. The open does not wait: opening a
// pipe for reading would wait for a writer, and some devices wait for a carrier; a regular file
// takes no notice. For every reader of files that others may have put in its way (the settings
// store's files, the files a user chooses).
class RegularFile
{
public:
    enum class State {
        Open,       // a regular file, open for reading
        Unopenable, // it could not be opened (missing, no permission...)
        NotRegular, // a directory, pipe, socket or device
        Unknown,    // opened, but what it is could not be told
    };

    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    State state() const { return fileState; }
    bool isOpen() const { return fileState == State::Open; }
    // The open file's descriptor (closed with this object); -1 unless open.
    int descriptor() const { return isOpen() ? fd : -1; }
    // Its size when it was opened; -1 unless open.
    qint64 size() const { return fileSize; }
    // The system's error number, for Unopenable and Unknown.
    int error() const { return errorNumber; }

private:
    int fd = -1;
    State fileState = State::Unopenable;
    qint64 fileSize = -1;
    int errorNumber = 0;
};
