/*
 * Drives an RVCamera against simulated cameras to check chunked file upload and download, camera
 * file deletion and the open-mode probe. Each test gets a fresh simulated camera from open(),
 * which registers a model carrying the kFiles entries and clears that camera's operation log, so
 * later log queries hold only the test's own feature writes and commands. Results are checked
 * three ways: the RVCamera return values and counts, the updateTransferProcess reports captured by
 * a QSignalSpy, and the simulator's log, file store and injected faults. init() clears injected
 * faults before every test, so a fault lasts at most through the test that injects it.
 */
#include "ApiController.h"
#include "LocalNodes.h"
#include "SimCameras.h"
#include "rvcamera.h"
#include "rvcamerafeature.h"
#include "rvcameramanager.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The file entries every simulated camera offers, each with its allowed modes. UserFiles is the
// listable entry most tests transfer through, ReadOnlyFile starts with content, and
// ReadWriteModeOnly restricts openModes to ReadWrite, which openModeProbe relies on.
const QString kFiles = "<File entry=\"DataFile\" modes=\"ReadWrite\"/>"
                       "<File entry=\"UserFiles\" list=\"true\" modes=\"ReadWrite\"/>"
                       "<File entry=\"ReadOnlyFile\" modes=\"Read\"><Content text=\"factory\"/></File>"
                       "<File entry=\"WriteOnlyFile\" modes=\"Write\"/>"
                       "<File entry=\"ReadWriteModeOnly\" modes=\"ReadWrite\" openModes=\"ReadWrite\"/>";

// Builds a deterministic byte sequence of the given length, so an upload or download can be
// compared byte for byte with what was sent; size 0 gives an empty vector.
std::vector<unsigned char> pattern(size_t size)
{
    std::vector<unsigned char> bytes(size);
    // Each byte mixes the position with a slower term that steps every 251 bytes, so a misplaced
    // chunk shows as different bytes: i = 1 gives 7, i = 251 gives (1757 + 1) & 0xff = 222.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

QByteArray toBytes(const std::vector<unsigned char>& v)
{
    // Wraps the bytes in a QByteArray so QCOMPARE can print both sides on mismatch; the length is
    // cast to int, as QByteArray takes it.
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
}

// Collects the first argument of each captured updateTransferProcess report, the byte count the
// tests read as still to go; arguments 1 and 2 (file name and operation) are checked separately.
QList<qlonglong> remaining(const QSignalSpy& spy)
{
    QList<qlonglong> out;
    for (const QList<QVariant>& args : spy)
        out << args[0].toLongLong();
    return out;
}

// Turns each logged "Set FileAccessLength=N" line into N, in order, giving the chunk lengths the
// camera was actually told; the list is empty when the length was never written.
QList<qlonglong> lengthsWritten(const std::string& id)
{
    QList<qlonglong> out;
    for (const QString& line : SimCameras::log(id, "Set FileAccessLength="))
        out << line.section('=', 1).toLongLong();
    return out;
}

} // namespace

// Registers the list type with the meta-type system, which QTest::addColumn and QFETCH need for
// the length and progress columns.
Q_DECLARE_METATYPE(QList<qlonglong>)

namespace {

// Transfer size, the "FileAccessLength" values written, and the progress reports.
void chunkColumns()
{
    // Shared by uploadInChunks_data and downloadInChunks_data, so both data functions declare the
    // same three columns that their tests fetch.
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<qlonglong>>("lengths");
    QTest::addColumn<QList<qlonglong>>("progress");
}

} // namespace

// Each private slot is one QtTest case; the _data slots feed rows to the case of the same name.
// The session lives for the whole run, while each case opens its own camera.
class TestFileTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimSession> session;
    // Holds local download targets and upload sources for the whole run; it is removed with the
    // test object.
    QTemporaryDir local;
    // Bumped by open() so each camera gets a distinct id (FT-1, FT-2, ...), keeping the
    // simulator's per-camera files and logs apart between cases.
    int serial = 0;

    // Fills id as an out parameter because the simulator helpers address the camera by it. The two
    // flags go into the model: filename controls whether the camera has a Filename feature,
    // lengthWritable whether FileAccessLength can be written.
    std::unique_ptr<RVCamera> open(std::string& id, bool filename = true, bool lengthWritable = true)
    {
        id = "FT-" + std::to_string(++serial);
        SimModel model;
        model.streamProtocol = "TCP";
        model.filename = filename;
        model.lengthWritable = lengthWritable;
        model.files = kFiles;
        const QString extended = SimCameras::add(id, model);
        // An empty extended string means the simulator did not add the camera; the caller's
        // QVERIFY(camera) then fails the case.
        if (extended.isEmpty())
            return nullptr;
        std::unique_ptr<RVCamera> camera(session->manager.Open(extended));
        // Cleared after Open so the connection's own feature traffic is not in the log the tests
        // compare against.
        KstSim::ClearOperationLog(id);
        return camera;
    }

    QString path(const QString& name) const { return local.path() + "/" + name; }

    static QByteArray readFile(const QString& file)
    {
        QFile f(file);
        // Returns the marker text instead of an empty array when the file cannot be opened, so a
        // missing download is told apart from an empty one in a failed comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        // A failed QVERIFY here returns from this helper only; the failure is still recorded, so
        // the calling case is reported as failed.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase() { session = std::make_unique<SimSession>(); }
    // The session is torn down first so the check below runs after all camera work is over.
    void cleanupTestCase()
    {
        session.reset();
        // The downloads wrote at devices of their own only.
        QCOMPARE(LocalNodes::type("/dev/null"), mode_t(S_IFCHR));
    }

    // Runs before every case, so a Persistent fault or a leftover Once fault from one case never
    // reaches the next.
    void init() { KstSim::ClearFaults(); }

    void uploadInChunks_data()
    {
        chunkColumns();
        using L = QList<qlonglong>;
        // Chunks are 65536 bytes; a length is written only when it differs from the previous one,
        // and the progress column lists the expected remaining counts.
        QTest::newRow("1 byte") << 1 << L{1} << L{0};
        QTest::newRow("one full chunk") << 65536 << L{65536} << L{0};
        // 163840 = 2 × 65536 + 32768: the length changes once, to 32768, for the last chunk;
        // progress shows 98304 after the first chunk, then 0 at the end.
        QTest::newRow("two and a half chunks") << 163840 << L{65536, 32768} << L{98304, 0};
        // 196608 is exactly three chunks, so the length is written once and never changed.
        QTest::newRow("three full chunks") << 196608 << L{65536} << L{131072, 0};
        // 200000 = 3 × 65536 + 3392: four chunks, lengths 65536 then 3392, and reports of 134464
        // and 68928 remaining after the first two chunks, then 0.
        QTest::newRow("three chunks and a rest") << 200000 << L{65536, 3392} << L{134464, 68928, 0};
    }

    void uploadInChunks()
    {
        QFETCH(int, size);
        QFETCH(QList<qlonglong>, lengths);
        QFETCH(QList<qlonglong>, progress);
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        QSignalSpy spy(camera.get(), &RVCamera::updateTransferProcess);
        const auto data = pattern(size_t(size));
        long written = -1;
        QVERIFY(camera->UploadBuffer(data, "map.bin", "UserFiles", &written));
        // The written count must be the whole buffer on success.
        QCOMPARE(written, long(size));
        QCOMPARE(remaining(spy), progress);
        for (const QList<QVariant>& args : spy)
            QCOMPARE(args.mid(1), QList<QVariant>({QString("map.bin"), QString("Write")}));
        QCOMPARE(lengthsWritten(id), lengths);
        // One Write execution per chunk, the chunk count rounded up: (200000 + 65535) / 65536 = 4.
        QCOMPARE(SimCameras::log(id, "Run FileOperationExecute Write").size(), (size + 65535) / 65536);
        std::vector<uint8_t> stored;
        // Reads back what the simulator stored, proving the chunks landed at the right offsets.
        QVERIFY(KstSim::ReadCameraFile(id, "UserFiles", "map.bin", stored));
        QCOMPARE(toBytes(stored), toBytes(data));
    }

    void transferSequences_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QStringList>("expected");
        // Builds the expected per-chunk commands for a 70000-byte file, split 65536 + 4464:
        // length, offset, the buffer only for Write, then the operation at that offset and length,
        // and a Close at the end.
        const auto chunks = [](const QString& operation) {
            return QStringList{"Set FileAccessLength=65536", "Set FileAccessOffset=0"} +
                   (operation == "Write" ? QStringList{"Set FileAccessBuffer 65536 bytes"} : QStringList()) +
                   QStringList{"Set FileOperationSelector=" + operation,
                               "Run FileOperationExecute " + operation + " 0 65536", "Set FileAccessOffset=65536",
                               "Set FileAccessLength=4464"} +
                   (operation == "Write" ? QStringList{"Set FileAccessBuffer 4464 bytes"} : QStringList()) +
                   QStringList{"Set FileOperationSelector=" + operation,
                               "Run FileOperationExecute " + operation + " 65536 4464",
                               "Set FileOperationSelector=Close", "Run FileOperationExecute Close"};
        };
        // The open sequence: select the entry, name the file, set the mode, then run Open.
        const auto opening = [](const QString& mode) {
            return QStringList{"Set FileSelector=UserFiles", "Set Filename=a.bin", "Set FileOpenMode=" + mode,
                               "Set FileOperationSelector=Open", "Run FileOperationExecute Open"};
        };
        // Upload and download must send the same commands in the same order, differing only in
        // mode and in the buffer writes.
        QTest::newRow("upload") << true << opening("Write") + chunks("Write");
        QTest::newRow("download") << false << opening("Read") + chunks("Read");
    }

    void transferSequences()
    {
        QFETCH(bool, upload);
        QFETCH(QStringList, expected);
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        long count = 0;
        if (upload) {
            QVERIFY(camera->UploadBuffer(pattern(70000), "a.bin", "UserFiles", &count));
        } else {
            // The camera file is placed directly in the simulator, and the log is cleared again so
            // only the download's own commands are compared.
            QVERIFY(KstSim::WriteCameraFile(id, "UserFiles", "a.bin", pattern(70000)));
            KstSim::ClearOperationLog(id);
            QVERIFY(camera->DownloadDeviceFile(qPrintable(path("sequence.bin")), "a.bin", "UserFiles", &count));
        }
        QCOMPARE(count, 70000L);
        // An exact list comparison, so any extra, missing or reordered feature write fails the
        // case.
        QCOMPARE(SimCameras::log(id), expected);
    }

    void brokenUploadIsNoSuccess()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        QSignalSpy spy(camera.get(), &RVCamera::updateTransferProcess);
        // The trailing argument selects the chunk the fault hits, here the third Write of a
        // 200000-byte upload.
        KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::Chunk, KstErrorOther,
                                   KstSim::Once, 3);
        long written = -1;
        QVERIFY(!camera->UploadBuffer(pattern(200000), "map.bin", "UserFiles", &written));
        // Two chunks of 65536 went through before the failure, so the count is 131072, not the
        // full size.
        QCOMPARE(written, 131072L);
        // The reports match the successful run's, including the final 0, even though the upload
        // failed.
        QCOMPARE(remaining(spy), QList<qlonglong>({134464, 68928, 0}));
        // The file is still closed once after the failed chunk.
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Close").size(), 1);
    }

    // Whether the camera opened its file for writing: from then on the old content is gone, so a
    // caller knows what a failed upload may have left behind.
    void uploadTellsWhetherTheCameraFileWasOpened()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        long written = 0;
        bool opened = false;
        // The opened flag is an extra out parameter set by the upload; here the file was opened
        // and all went well.
        QVERIFY(camera->UploadBuffer(pattern(100), "a.bin", "UserFiles", &written, &opened));
        QVERIFY(opened);

        // The first chunk fails; the file had already been opened, so opened stays true.
        KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::Chunk, KstErrorOther,
                                   KstSim::Once, 1);
        QVERIFY(!camera->UploadBuffer(pattern(100), "a.bin", "UserFiles", &written, &opened));
        QVERIFY(opened);
        KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::CloseFile, KstErrorOther);
        // A failed close also comes after the open, so opened is still true.
        QVERIFY(!camera->UploadBuffer(pattern(100), "a.bin", "UserFiles", &written, &opened));
        QVERIFY(opened);

        // Setting FileOpenMode is refused, so the open never happened and opened must be false.
        KstSim::InjectFeatureFault(id, "FileOpenMode", KstSim::FeatureFault::Set, KstErrorInvalidAccess);
        QVERIFY(!camera->UploadBuffer(pattern(100), "a.bin", "UserFiles", &written, &opened));
        QVERIFY(!opened);
        // Preset to true so the check below proves the upload writes false rather than leaving the
        // flag alone.
        opened = true;
        // An empty buffer is refused before the camera is touched.
        QVERIFY(!camera->UploadBuffer({}, "a.bin", "UserFiles", &written, &opened));
        QVERIFY(!opened);
        opened = true;
        // A local file that cannot be read also leaves the camera file unopened.
        QVERIFY(!camera->UploadLocalFile("m.bin", qPrintable(path("missing.bin")), "UserFiles", &written,
                                         &opened));
        QVERIFY(!opened);
    }

    void uploadCountsWhatTheCameraTook()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        long written = 0;
        // Leaves "FileAccessLength" at the last chunk's 32768 bytes.
        QVERIFY(camera->UploadBuffer(pattern(163840), "first.bin", "UserFiles", &written));

        // Its writability unknown, the length is not written again: the camera takes 32768 bytes
        // of each chunk handed over, and says so in "FileOperationResult".
        KstSim::InjectFeatureFault(id, "FileAccessLength", KstSim::FeatureFault::AccessQuery, KstErrorOther,
                                   KstSim::Persistent);
        // Cleared so the length and command counts below cover only the second upload.
        KstSim::ClearOperationLog(id);
        written = -1;
        QVERIFY(!camera->UploadBuffer(pattern(100000), "second.bin", "UserFiles", &written));
        // The camera took 32768 bytes of the first chunk; the reported count follows the camera,
        // not the 65536 handed over, and the upload stops there and fails.
        QCOMPARE(written, 32768L);
        // No length writes at all: the upload did not write FileAccessLength once its access query
        // failed.
        QCOMPARE(lengthsWritten(id), QList<qlonglong>());
        QCOMPARE(SimCameras::log(id, "Run FileOperationExecute Write").size(), 1);
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Close").size(), 1);
    }

    void uploadRefusals()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        long written = -1;
        // An empty buffer fails without writing the count, which keeps its preset -1.
        QVERIFY(!camera->UploadBuffer({}, "x", "UserFiles", &written));
        QCOMPARE(written, -1L);
        // A null count pointer is refused too; neither call sent anything to the camera, as the
        // empty log shows.
        QVERIFY(!camera->UploadBuffer(pattern(10), "x", "UserFiles", nullptr));
        QCOMPARE(SimCameras::log(id), QStringList());

        // A refused first length write ends before the loop; the file is still closed.
        KstSim::InjectFeatureFault(id, "FileAccessLength", KstSim::FeatureFault::Set, KstErrorInvalidValue);
        QVERIFY(!camera->UploadBuffer(pattern(10), "x", "UserFiles", &written));
        // Zero bytes went over, and the count is set to 0 on this path.
        QCOMPARE(written, 0L);
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Close").size(), 1);

        // A failed close leaves the count alone.
        written = -1;
        KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::CloseFile, KstErrorOther);
        QVERIFY(!camera->UploadBuffer(pattern(10), "x", "UserFiles", &written));
        // Unlike the failure paths above, a failed close leaves the count as the caller preset it.
        QCOMPARE(written, -1L);

        // A refused open closes nothing.
        KstSim::ClearOperationLog(id);
        KstSim::InjectFeatureFault(id, "FileOpenMode", KstSim::FeatureFault::Set, KstErrorInvalidAccess);
        QVERIFY(!camera->UploadBuffer(pattern(10), "x", "UserFiles", &written));
        QCOMPARE(written, -1L);
        // No selector writes at all: once the open fails, neither Open nor Close is sent.
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector"), QStringList());
    }

    void cameraWithoutFilenameOrWritableLength()
    {
        std::string id;
        auto camera = open(id, false, false);
        QVERIFY(camera);
        long written = 0;
        // With no Filename feature the given name is ignored and the entry itself is the file;
        // with no writable length the camera's own chunk length is used and all 70000 bytes still
        // go through.
        QVERIFY(camera->UploadBuffer(pattern(70000), "ignored", "DataFile", &written));
        QCOMPARE(written, 70000L);
        // The Filename feature is never written, and neither is FileAccessLength.
        QCOMPARE(SimCameras::log(id, "Set Filename"), QStringList());
        QCOMPARE(lengthsWritten(id), QList<qlonglong>());
        long read = 0;
        QVERIFY(camera->DownloadDeviceFile(qPrintable(path("nofilename.bin")), "ignored", "DataFile", &read));
        QCOMPARE(readFile(path("nofilename.bin")), toBytes(pattern(70000)));
        // Deleting a named file needs the Filename feature, so it fails on this camera.
        QVERIFY(!camera->DeleteDeviceFile("ignored", "DataFile"));
    }

    void uploadLocalFile()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        writeFile(path("up.bin"), toBytes(pattern(1000)));
        writeFile(path("empty.bin"), QByteArray());
        long written = -1;
        // The first argument is the camera-side name and the second the local path.
        QVERIFY(camera->UploadLocalFile("up.bin", qPrintable(path("up.bin")), "UserFiles", &written));
        QCOMPARE(written, 1000L);
        written = -1;
        // An empty local file is refused like an empty buffer, with the count set to 0.
        QVERIFY(!camera->UploadLocalFile("e.bin", qPrintable(path("empty.bin")), "UserFiles", &written));
        QCOMPARE(written, 0L);
        written = -1;
        // A missing local file also fails with the count set to 0.
        QVERIFY(!camera->UploadLocalFile("m.bin", qPrintable(path("missing.bin")), "UserFiles", &written));
        QCOMPARE(written, 0L);
        // A null camera-side name or a null count pointer both fail.
        QVERIFY(!camera->UploadLocalFile(nullptr, qPrintable(path("up.bin")), "UserFiles", &written));
        QVERIFY(!camera->UploadLocalFile("up.bin", qPrintable(path("up.bin")), "UserFiles", nullptr));
    }

    void downloadInChunks_data()
    {
        chunkColumns();
        using L = QList<qlonglong>;
        // Download progress ends with two 0 reports; a single chunk gives only those two.
        QTest::newRow("one full chunk") << 65536 << L{65536} << L{0, 0};
        // 100000 = 65536 + 34464: the length is written twice, and 34464 remain after the first
        // chunk.
        QTest::newRow("100000 bytes") << 100000 << L{65536, 34464} << L{34464, 0, 0};
    }

    void downloadInChunks()
    {
        QFETCH(int, size);
        QFETCH(QList<qlonglong>, lengths);
        QFETCH(QList<qlonglong>, progress);
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        const auto data = pattern(size_t(size));
        QVERIFY(KstSim::WriteCameraFile(id, "UserFiles", "map.bin", data));
        KstSim::ClearOperationLog(id);
        QSignalSpy spy(camera.get(), &RVCamera::updateTransferProcess);
        const QString target = path(QString("down-%1.bin").arg(size));
        long read = -1;
        // Downloads the file to a size-specific target so rows do not share a local file.
        QVERIFY(camera->DownloadDeviceFile(qPrintable(target), "map.bin", "UserFiles", &read));
        QCOMPARE(read, long(size));
        QCOMPARE(readFile(target), toBytes(data));
        QCOMPARE(remaining(spy), progress);
        for (const QList<QVariant>& args : spy)
            QCOMPARE(args.mid(1), QList<QVariant>({QString("map.bin"), QString("Read")}));
        QCOMPARE(lengthsWritten(id), lengths);
        // Exactly one Close per download.
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Close").size(), 1);
    }

    void failedDownloadKeepsTheEarlierFile_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("argument");
        QTest::addColumn<long>("read");
        QTest::addColumn<int>("closes");
        QTest::addColumn<QString>("why");
        const QString unread = "The camera file could not be read.";
        // Second chunk fails: 65536 bytes came in before it, and the file is closed once.
        QTest::newRow("second chunk") << "FileOperationExecute" << int(KstSim::FeatureFault::Chunk) << 2 << 65536L << 1
                                      << unread;
        // A fault on FileAccessBuffer with argument 10: nothing is counted as read and the file is
        // still closed.
        QTest::newRow("short buffer") << "FileAccessBuffer" << int(KstSim::FeatureFault::ShortBuffer) << 10 << 0L << 1
                                      << unread;
        // A negative or unreadable FileSize fails before any data is counted, and the file is
        // still closed.
        QTest::newRow("negative size") << "FileSize" << int(KstSim::FeatureFault::NegativeSize) << 0 << 0L << 1
                                       << unread;
        QTest::newRow("size unreadable") << "FileSize" << int(KstSim::FeatureFault::Get) << 0 << 0L << 1 << unread;
        // Every chunk arrived (100000 bytes), but the close failed; the close selector then
        // appears twice in the log.
        QTest::newRow("close") << "FileOperationExecute" << int(KstSim::FeatureFault::CloseFile) << 0 << 100000L << 2
                               << "The camera did not close its file.";
        // A refused Filename write fails before the open, so nothing is closed and the reason
        // names the open.
        QTest::newRow("file name") << "Filename" << int(KstSim::FeatureFault::Set) << 0 << 0L << 0
                                   << "The camera did not open its file for reading.";
    }

    void failedDownloadKeepsTheEarlierFile()
    {
        QFETCH(QString, feature);
        QFETCH(int, fault);
        QFETCH(int, argument);
        QFETCH(long, read);
        QFETCH(int, closes);
        QFETCH(QString, why);
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        QVERIFY(KstSim::WriteCameraFile(id, "UserFiles", "map.bin", pattern(100000)));
        QTemporaryDir folder;
        const QString target = folder.path() + "/map.bin";
        // The earlier content that every failing row must leave in place.
        writeFile(target, "earlier map");
        KstSim::ClearOperationLog(id);
        KstSim::InjectFeatureFault(id, feature.toStdString(), KstSim::FeatureFault(fault), KstErrorOther,
                                   KstSim::Once, argument);
        long count = -1;
        QString reason;
        // The extra out parameter receives a readable reason for the failure.
        QVERIFY(!camera->DownloadDeviceFile(qPrintable(target), "map.bin", "UserFiles", &count, &reason));
        QCOMPARE(count, read);
        // The reason is the row's text followed by the kept-file text with the target path filled
        // in.
        QCOMPARE(reason, why + LocalNodes::keptText().arg(target));
        QCOMPARE(readFile(target), QByteArray("earlier map"));
        // Only map.bin remains in the folder, so the failed download left no extra or hidden file
        // beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"map.bin"}));
        // Matches the row's close count: 0, 1 or 2.
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Close").size(), closes);
    }

    // What the download lands on decides how it is written: a file is replaced whole, a device
    // is written as it is, a pipe or a socket (also behind a link) is refused unopened, and an
    // empty camera file replaces nothing. Whatever fails, the node stays what it was and the
    // reason says why.
    void downloadKeepsWhatItLandsOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("size");
        // Any non-empty why means the download must fail and report that reason.
        QTest::addColumn<QString>("why"); // %1: the path chosen; empty: downloaded
        const QString kept = LocalNodes::keptText();
        const QString refused = LocalNodes::refusedText();
        QTest::newRow("file") << "file" << false << 100000 << "";
        QTest::newRow("file behind a link") << "file" << true << 100000 << "";
        // The null kind is a device that accepts all writes; the full kind rejects them, which the
        // fullText reason reports.
        QTest::newRow("device that takes all") << "null" << false << 100000 << "";
        QTest::newRow("device that takes all, behind a link") << "null" << true << 100000 << "";
        QTest::newRow("device that takes nothing")
            << "full" << false << 100000 << LocalNodes::fullText();
        QTest::newRow("device that takes nothing, behind a link")
            << "full" << true << 100000 << LocalNodes::fullText();
        // A pipe or a socket is refused before the camera file is opened.
        QTest::newRow("pipe") << "fifo" << false << 100000 << refused;
        QTest::newRow("pipe behind a link") << "fifo" << true << 100000 << refused;
        QTest::newRow("socket") << "socket" << false << 100000 << refused;
        QTest::newRow("socket behind a link") << "socket" << true << 100000 << refused;
        // An empty camera file fails even toward a device and keeps what was there.
        QTest::newRow("empty camera file") << "file" << false << 0 << "The camera file is empty." + kept;
        QTest::newRow("empty camera file into a device") << "null" << false << 0 << "The camera file is empty." + kept;
    }

    void downloadKeepsWhatItLandsOn()
    {
        QFETCH(QString, kind);
        QFETCH(bool, link);
        QFETCH(int, size);
        QFETCH(QString, why);
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        const auto data = pattern(size_t(size));
        QVERIFY(KstSim::WriteCameraFile(id, "UserFiles", "map.bin", data));
        QTemporaryDir folder;
        const QString node = folder.path() + "/node";
        // A plain file is created with known content; other kinds are made by LOCAL_NODE_OR_SKIP,
        // which may skip the row.
        if (kind == "file")
            writeFile(node, "earlier map");
        else
            LOCAL_NODE_OR_SKIP(kind, node);
        // Recorded before the download so the check below proves the node kind did not change.
        const mode_t type = LocalNodes::type(node);
        const QString target = link ? folder.path() + "/link" : node;
        if (link)
            QVERIFY(QFile::link(node, target));
        KstSim::ClearOperationLog(id);

        long read = -1;
        QString reason = "<untouched>";
        // Success is expected exactly when why is empty.
        QCOMPARE(camera->DownloadDeviceFile(qPrintable(target), "map.bin", "UserFiles", &read, &reason),
                 why.isEmpty());
        // The reason is the null QString on success, replacing the preset "<untouched>" text, and
        // otherwise names the path the caller gave, link or not.
        QCOMPARE(reason, why.isEmpty() ? QString() : why.arg(target));
        QCOMPARE(LocalNodes::type(node), type);
        if (link)
            QVERIFY(QFileInfo(target).isSymLink());
        // Only the node and, when used, the link remain in the folder; no other file was left next
        // to them.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 link ? QStringList({"link", "node"}) : QStringList{"node"});
        if (kind == "file")
            QCOMPARE(readFile(node), why.isEmpty() ? toBytes(data) : QByteArray("earlier map"));
        // A refused node never has the camera file opened; any other is closed again.
        const bool refusedUnopened = kind == "fifo" || kind == "socket";
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Open").size(), refusedUnopened ? 0 : 1);
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Close").size(), refusedUnopened ? 0 : 1);
        // On any failure the read count is 0, even for the full device, which fails after the
        // open.
        QCOMPARE(read, why.isEmpty() ? long(size) : 0L);
    }

    void failedDownloadLeavesNoFileBehind()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        QVERIFY(KstSim::WriteCameraFile(id, "UserFiles", "map.bin", pattern(1000)));
        QTemporaryDir folder;
        // Injected without the chunk argument.
        KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::Chunk, KstErrorOther);
        long count = -1;
        QVERIFY(!camera->DownloadDeviceFile(qPrintable(folder.path() + "/new.bin"), "map.bin", "UserFiles", &count));
        // The new target must not exist after the failure, nor any hidden file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // A target in a missing directory fails as well, and the count is set to 0.
        QVERIFY(!camera->DownloadDeviceFile(qPrintable(folder.path() + "/no/such/dir.bin"), "map.bin", "UserFiles",
                                            &count));
        QCOMPARE(count, 0L);
        // A null local path or a null entry name is refused.
        QVERIFY(!camera->DownloadDeviceFile(nullptr, "map.bin", "UserFiles", &count));
        QVERIFY(!camera->DownloadDeviceFile(qPrintable(folder.path() + "/x"), "map.bin", nullptr, &count));
    }

    // A name beyond ASCII comes back from the camera as it was written: in the listing and in
    // the progress reports of both directions.
    void nonAsciiNameRoundTrips()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        const QString name = QString::fromUtf8("Prüfplan 東京.cfg");
        const QByteArray utf8 = name.toUtf8();
        const auto data = pattern(200000);
        QSignalSpy spy(camera.get(), &RVCamera::updateTransferProcess);
        long count = 0;
        // The name is handed over as UTF-8 bytes, and the simulator stores the file under the same
        // bytes.
        QVERIFY(camera->UploadBuffer(data, utf8.constData(), "UserFiles", &count));
        QCOMPARE(count, 200000L);
        std::vector<uint8_t> stored;
        QVERIFY(KstSim::ReadCameraFile(id, "UserFiles", utf8.toStdString(), stored));

        // The listing is read straight through the feature container: select the entry, count its
        // files, then read the name at index 0.
        RVFeatureContainer& features = *camera->features;
        QVariant files;
        QVERIFY(features.SetValue("FileSelector", QString("UserFiles")));
        QVERIFY(features.GetValue("FilenameCount", files));
        QCOMPARE(files.toLongLong(), 1LL);
        QVERIFY(features.SetValue("FilenameIndex", 0));
        QVariant listed;
        QVERIFY(features.GetValue("Filename", listed));
        QCOMPARE(listed.toString(), name);

        QVERIFY(camera->DownloadDeviceFile(qPrintable(path("roundtrip.bin")), utf8.constData(), "UserFiles", &count));
        QCOMPARE(readFile(path("roundtrip.bin")), toBytes(data));
        // Upload of 200000 bytes gives 3 reports, as in uploadInChunks; the download of four
        // chunks gives 5, one per chunk plus a final 0.
        QCOMPARE(spy.size(), 3 + 5);
        for (const QList<QVariant>& args : spy)
            QCOMPARE(args.at(1).toString(), name);
        // The last report comes from the download.
        QCOMPARE(spy.last().at(2).toString(), QString("Read"));
    }

    void deleteFile()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        QVERIFY(KstSim::WriteCameraFile(id, "UserFiles", "old.bin", pattern(10)));
        KstSim::ClearOperationLog(id);
        QVERIFY(camera->DeleteDeviceFile("old.bin", "UserFiles"));
        // Only the first four commands are compared: entry, name, Write mode, then the Delete
        // operation.
        QCOMPARE(SimCameras::log(id).mid(0, 4),
                 QStringList({"Set FileSelector=UserFiles", "Set Filename=old.bin", "Set FileOpenMode=Write",
                              "Set FileOperationSelector=Delete"}));
        // The file is gone from the simulator's store.
        QVERIFY(!KstSim::CameraFileNames(id, "UserFiles").size());
        // Deleting never opens the file first.
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Open"), QStringList());
    }

    void openingForWritingAndDeletingDoNotWait()
    {
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        KstSim::ClearOperationLog(id);
        // NeverDone makes the next FileOperationExecute never report itself finished; the value 0
        // is the error argument.
        KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::NeverDone, 0);
        long written = 0;
        // The upload and the delete still succeed, since neither waits on the stuck command.
        QVERIFY(camera->UploadBuffer(pattern(100), "a.bin", "UserFiles", &written));
        KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::NeverDone, 0);
        QVERIFY(camera->DeleteDeviceFile("a.bin", "UserFiles"));
        // Neither asks whether its command is done, so neither waits for it.
        QCOMPARE(KstSim::CommandsNotDone(id), 0);
    }

    // Opening for reading and each chunk wait up to 2 s for completion; the open for writing
    // (the first command run of an upload) does not wait.
    void openingForReadingAndChunksWaitForCompletion_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("neverDone");
        QTest::addColumn<int>("closes");
        QTest::newRow("open for reading") << false << 1 << 0;
        QTest::newRow("chunk write") << true << 2 << 1;
    }

    void openingForReadingAndChunksWaitForCompletion()
    {
        QFETCH(bool, upload);
        QFETCH(int, neverDone);
        QFETCH(int, closes);
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        QVERIFY(KstSim::WriteCameraFile(id, "UserFiles", "map.bin", pattern(10)));
        KstSim::ClearOperationLog(id);
        // A download needs one stuck command, the Open for reading. An upload needs two: the first
        // is the Open for writing, which does not wait, so the second reaches the first chunk
        // write.
        for (int i = 0; i < neverDone; ++i)
            KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::NeverDone, 0);
        QElapsedTimer timer;
        timer.start();
        long count = -1;
        if (upload)
            QVERIFY(!camera->UploadBuffer(pattern(10), "map.bin", "UserFiles", &count));
        else
            QVERIFY(!camera->DownloadDeviceFile(qPrintable(path("late.bin")), "map.bin", "UserFiles", &count));
        // The call took at least the 2 s wait, less a little margin for timer granularity.
        QVERIFY(timer.elapsed() >= 1900);
        // Asked at once and after the one pause, then given up.
        QCOMPARE(KstSim::CommandsNotDone(id), 2);
        // Nothing was transferred in either case, and the count is set to 0.
        QCOMPARE(count, 0L);
        // A stuck open for reading closes nothing; a stuck chunk write still closes the open file
        // once.
        QCOMPARE(SimCameras::log(id, "Set FileOperationSelector=Close").size(), closes);
        // The failed download left no local file behind.
        QVERIFY(!QFile::exists(path("late.bin")));
    }

    // The probe's "FileOpenMode" writes as the camera logs them: "Read", "Write", "ReadWrite", each
    // accepted or refused.
    void openModeProbe_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("selectorReadable");
        QTest::addColumn<bool>("readRefused");
        QTest::addColumn<bool>("writeRefused");
        QTest::addColumn<QStringList>("modeWrites");
        // Builds the three expected mode writes in the order tried: a refused write is logged with
        // a question mark and the error code.
        auto writes = [](bool read, bool write, bool readWrite) {
            QStringList out;
            const QString refused = QString("Set FileOpenMode=? -> %1").arg(KstErrorInvalidValue);
            out << (read ? "Set FileOpenMode=Read" : refused) << (write ? "Set FileOpenMode=Write" : refused)
                << (readWrite ? "Set FileOpenMode=ReadWrite" : refused);
            return out;
        };
        QTest::newRow("read and write") << "DataFile" << true << false << false << writes(true, true, true);
        // The read-only entry refuses Write and ReadWrite; the row expects the write flag reported
        // as refused and the read flag not.
        QTest::newRow("read only") << "ReadOnlyFile" << true << false << true << writes(true, false, false);
        // The write-only entry refuses Read and ReadWrite.
        QTest::newRow("write only") << "WriteOnlyFile" << true << true << false << writes(false, true, false);
        // The entry that opens only in ReadWrite refuses the Read and Write probes, yet neither
        // flag counts as refused.
        QTest::newRow("opens only in ReadWrite")
            << "ReadWriteModeOnly" << true << false << false << writes(false, false, true);
        // When the selector cannot be read the probe writes no mode and reports neither direction
        // refused.
        QTest::newRow("selector unreadable") << "ReadOnlyFile" << false << false << false << QStringList();
    }

    void openModeProbe()
    {
        QFETCH(QString, entry);
        QFETCH(bool, selectorReadable);
        QFETCH(bool, readRefused);
        QFETCH(bool, writeRefused);
        QFETCH(QStringList, modeWrites);
        std::string id;
        auto camera = open(id);
        QVERIFY(camera);
        QVERIFY(camera->features->SetValue("FileSelector", entry));
        if (!selectorReadable)
            KstSim::InjectFeatureFault(id, "FileSelector", KstSim::FeatureFault::Get, KstErrorOther);
        KstSim::ClearOperationLog(id);
        // Both flags start true so the comparisons prove the probe wrote them.
        bool read = true;
        bool write = true;
        camera->GetFileAccessMode(&read, &write);
        // The two out parameters report whether reading and writing were refused.
        QCOMPARE(read, readRefused);
        QCOMPARE(write, writeRefused);
        QCOMPARE(SimCameras::log(id, "Set FileOpenMode"), modeWrites);
        // Called again with no read result requested; nothing is compared afterwards.
        camera->GetFileAccessMode(nullptr, &write);
    }
};

QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
