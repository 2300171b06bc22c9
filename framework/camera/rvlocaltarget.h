#pragma once

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <memory>

class QFileDevice;

// A local file the suite writes where the user chose it: a download from the camera or a saved
// map. A file dialog lists devices, pipes and sockets beside files, and what is there decides
// how it is written:
// - a regular file (or a name not yet taken) is written into a temporary file beside it that
//   takes the name only on commit(), so a failure leaves the file that was there as it was;
// - a device (also behind a link) is written as it is: a file renamed over it would take the
//   device's place. It is opened without blocking, since some devices wait for a carrier;
// - a pipe or a socket (also behind a link) is refused unopened: opening a pipe for writing
//   waits for a reader, and writing waits for it to read.
class RVLocalTarget
{
    Q_DECLARE_TR_FUNCTIONS(RVLocalTarget)

public:
    enum class Fault {
        None,
        Unopenable,   // could not be opened for writing (missing folder, no permission...)
        PipeOrSocket, // refused unopened
        WriteFailed,  // a write, or taking the name on commit, failed
    };

    explicit RVLocalTarget(const QString& path);
    // Whatever was not committed is dropped.
    ~RVLocalTarget();
    RVLocalTarget(const RVLocalTarget&) = delete;
    RVLocalTarget& operator=(const RVLocalTarget&) = delete;

    bool open();
    bool write(const char* data, qint64 size);
    // A file takes what was written as its content; a device has taken it already.
    bool commit();
    // A file keeps its earlier content; a device keeps what it has taken.
    void cancel();

    const QString& path() const { return targetPath; }
    bool isDevice() const { return device; }
    Fault fault() const { return failure; }
    // The system's reason for Unopenable and WriteFailed.
    const QString& error() const { return systemError; }
    // Why the target took nothing, or not everything, naming it (empty without a fault).
    QString faultText() const;
    // What a failure left at the target: a device has what it took, anything else is as it was.
    QString outcomeText() const;

private:
    bool fail(Fault fault, const QString& error);
    bool openDevice();

    QString targetPath;
    std::unique_ptr<QFileDevice> file;
    bool device = false;
    qint64 taken = 0; // bytes the open target took
    Fault failure = Fault::None;
    QString systemError;
};
