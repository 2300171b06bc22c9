#pragma once
// A pipe among the files, where a file dialog lists it or where a settings file belongs. A peer
// opens it for writing and closes it at once, again and again until the pipe goes, so that a
// reader that opens it blocking, however often, gets an empty file instead of waiting for good
// (a test of it then fails rather than hangs); one that refuses it unopened leaves the peer
// waiting until the pipe goes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class PipeInFolder
{
public:
    explicit PipeInFolder(const QString& path) : name(QFile::encodeName(path))
    {
        made = ::mkfifo(name.constData(), 0600) == 0;
        // The pipe itself, for the end: the code under test may have put a file in its place
        // while the peer waits in the pipe's open.
        if (made)
            pipe = ::open(name.constData(), O_PATH | O_CLOEXEC);
        if (pipe >= 0)
            peer = std::thread([name = name, done = done] {
                while (!*done) {
                    const int fd = ::open(name.constData(), O_WRONLY);
                    if (fd >= 0)
                        ::close(fd);
                    else if (errno != EINTR)
                        break; // the pipe was removed
                }
            });
    }
    ~PipeInFolder()
    {
        if (peer.joinable()) {
            *done = true;
            // A reader held open lets the peer's open return, whenever it comes.
            const QByteArray reopen = "/proc/self/fd/" + QByteArray::number(pipe);
            const int fd = ::open(reopen.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            peer.join();
            if (fd >= 0)
                ::close(fd);
        }
        if (pipe >= 0)
            ::close(pipe);
        if (made)
            ::unlink(name.constData());
    }
    PipeInFolder(const PipeInFolder&) = delete;
    PipeInFolder& operator=(const PipeInFolder&) = delete;

    // Leaves the pipe and its peer in place until the process ends, for a program that is to
    // find it there while it exits.
    void keepUntilExit()
    {
        if (peer.joinable())
            peer.detach();
        made = false;
    }

    // Whether `path` is a pipe still (no writer replaced it with a file).
    static bool isPipe(const QString& path)
    {
        struct stat status;
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
    }

    bool made = false;

private:
    const QByteArray name;
    int pipe = -1;
    const std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::thread peer;
};
