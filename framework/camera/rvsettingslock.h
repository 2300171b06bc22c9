#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The lock of a settings file, "<file>.lock", in QLockFile's format and protocol, so that Qt's
// QSettings and QLockFile in other programs and the store exclude each other both ways: made new
// (never over an existing file), flocked while it lives, holding the holder's process id, program
// name, host name, machine id and boot id, one a line; let go by removing it while still held.
//
// A lock found there is judged by what it is, from at most its first kilobyte; nothing that is
// no regular file is opened, QLockFile's ".rmlock" beside it neither:
// - held (flocked), or of a process that runs: waited for;
// - of a process of this machine that has ended (or of an earlier boot): removed;
// - empty or garbled, unchanged for longer than any writer takes to fill one: removed;
// - of another machine, not held: waited for, unless unchanged for as long as QLockFile waits
//   for such a lock;
// - one that cannot be read: waited for, as a live one;
// - a folder, or anything else that is no regular file: never taken.
// A lock is removed through a descriptor open for reading: removing needs a writable folder only.
//
// Programs that wait take turns: a waiter makes its waiting known on the lock's folder, and a
// program takes a free lock only when no program began to wait for it before (a waiter that lets
// a free lock go by for a while, a stopped one, is passed over).
class RVKSettingsLock
{
public:
    enum class Outcome {
        Taken,
        Held,   // by another program, or it is another's turn: passes by itself
        Failed, // never passes by itself: a folder, a full disk...
    };

    // `name`: the lock file's name, "<file>.lock".
    explicit RVKSettingsLock(const QString& name);
    // Lets the lock go.
    ~RVKSettingsLock();
    RVKSettingsLock(const RVKSettingsLock&) = delete;
    RVKSettingsLock& operator=(const RVKSettingsLock&) = delete;

    // Tries to take the lock for up to `timeout` milliseconds (0: once).
    Outcome take(int timeout);
    // Why it was not taken, to follow the lock's name in a sentence ("is a folder").
    QString why() const { return reason; }
    bool isLocked() const { return descriptor >= 0; }
    void unlock();

    // How much of a lock file is read: more than QLockFile writes (a program name is at most 255
    // bytes, a host name 64).
    static constexpr int kHeadSize = 1024;
    // An empty or garbled lock no program fills: unchanged for longer than any writer takes.
    static constexpr int kFillTime = 2000;
    // A lock of another machine that no program holds: unchanged for as long as QLockFile waits
    // for one (its stale lock time).
    static constexpr int kForeignTime = 30000;
    // How often a waiter looks again.
    static constexpr int kPollInterval = 10;
    // How long a program lets a free lock go by for a program that began to wait before it.
    static constexpr int kTurnWait = 1000;

private:
    enum class Step { Taken, Held, Failed, Free, Again };
    Step tryCreate();
    Step judge();

    QByteArray name;
    QByteArray folder;
    QString reason;
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
};
