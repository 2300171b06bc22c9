// The defect pixel panel in file mode on the simulated cameras: the map files it offers, the
// sealed container it writes into the camera and into files, local maps and downloads, the
// failure matrix through the simulator's faults, progress, and one transfer at a time.
#include "DefectPixelTestSupport.h"
#include "../../WaitBound.h"
#include "../PoolGate.h"
#include "../../framework/camera/LocalNodes.h"

#include "LogType.h"
#include "rvdefectpixelcorrection.h"
#include "rvsettings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(KstSim::FeatureFault)

namespace {

const char* const kFileModel = "DEV_TEST_DPFILES";
// Defect map files of revision 0 whose maps take 5 defect pixels, and none.
const char* const kMapOf5 = "DEV_TEST_DPMAP5";
const char* const kMapOf0 = "DEV_TEST_DPMAP0";

// Hot pixels on a uniform dark image: an isolated one and a horizontal pair.
int darkValue(int x, int y)
{
    if ((x == 5 && y == 7) || (y == 10 && (x == 30 || x == 31)))
        return 60;
    return 20;
}

// 24 isolated hot pixels on a uniform dark image, 8 pixels apart.
int scatteredDarkValue(int x, int y)
{
    return x % 8 == 4 && y % 8 == 4 && x < 48 && y < 32 ? 60 : 20;
}

struct Defect
{
    uint32_t x, y, type;
};

// The container as the camera expects it, word by word: header, one chunk of width, pixel
// count, a reserved word and the entries, sealed so that all words sum to zero.
std::vector<uint8_t> expectedContainer(uint32_t chunkId, bool withType, uint32_t width,
                                       uint32_t pixels, const std::vector<Defect>& defects)
{
    std::vector<uint32_t> words = {0x1F56ADFCu, 0, 0, chunkId, 0, width, pixels, 0};
    for (const Defect& d : defects) {
        words.push_back(d.x);
        words.push_back(d.y);
        if (withType)
            words.push_back(d.type);
    }
    words[1] = uint32_t(words.size() * 4);
    words[4] = uint32_t(words.size() * 4 - 12);
    uint32_t sum = 0;
    for (uint32_t word : words)
        sum += word;
    words[2] = 0u - sum;
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(word >> shift));
    return bytes;
}

QByteArray asBytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// `count` classified entries on the tests' 64 x 48 sensor, each at its own position while
// there are positions left (a map may repeat them).
std::vector<Defect> manyDefects(int count)
{
    std::vector<Defect> defects;
    for (int i = 0; i < count; ++i) {
        const int at = i % (64 * 48);
        defects.push_back({uint32_t(at % 64), uint32_t(at / 64), uint32_t(100 + i % 14)});
    }
    return defects;
}

// A local map as the panel writes it for a map file of HX-25M (revision 4) whose sensor is the
// tests' 64 x 48.
QByteArray localMap(int count)
{
    return asBytes(expectedContainer(4100, true, 64, 64 * 48, manyDefects(count)));
}

// How many entries the camera's maps take.
void mapTakes(const char* id, int entries)
{
    KstSim::SetFeatureValue(id, "DefectPixelCorrection_MapMaxSize", std::to_string(entries));
}

} // namespace

class TestDefectPixelFileMode : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DefectPixelSim> sim;
    QTemporaryDir dir;
    std::unique_ptr<PanelUnderTest<RVKDefectPixelCorrection>> t;
    std::unique_ptr<PoolGate> gate;

    // `listed`: the defects the camera's map takes of the three.
    void generateFromDark(int listed = 3)
    {
        const QString dark = writeIndexedBmp(dir.filePath("dark.bmp"), 64, 48, darkValue);
        t->dialogs->openFiles.enqueue({dark});
        t->button("btnAddDarkImage")->click();
        t->button("btnGenerateMap")->click();
        QCOMPARE(t->w<QLineEdit>("txtDefectPixelCount")->text(), QString::number(listed));
    }

    // Called right after the click: the finish report arrives only through the event loop.
    void waitForTransfer()
    {
        const int before = t->dialogs->messages.size();
        QTRY_VERIFY_WITH_TIMEOUT(!t->panel->transferRunning(), WaitBound::kMs);
        QTRY_VERIFY_WITH_TIMEOUT(t->dialogs->messages.size() > before, WaitBound::kMs);
        QVERIFY(t->dialogs->messages.last().startsWith("File Access|"));
    }

    // Keeps the pool busy until openPool(), so that a task started now is still pending.
    void occupyPool() { gate = std::make_unique<PoolGate>(); }
    void openPool() { gate.reset(); }

    // Binds the file-mode camera and starts the upload of a local map of `bytes` into
    // "DefPixMap3" while the pool is kept busy, so that the task is still pending.
    void startPendingUpload(const QString& name, const QByteArray& bytes)
    {
        QVERIFY(t->bind(kHX25M));
        QVERIFY(writeFile(dir.filePath(name), bytes));
        QVERIFY(t->selectMap("DefPixMap3"));
        occupyPool();
        t->dialogs->files.enqueue(dir.filePath(name));
        t->button("btnUploadLocalMap")->click();
        QVERIFY(t->panel->transferRunning());
    }

    // Chooses the local map file at `path` for the selected map: it must be refused for
    // `reason`, with nothing sent to the camera, whose map file keeps `before`.
    void expectLocalMapRefused(const char* id, const QString& path, const QString& reason,
                               const std::vector<uint8_t>& before)
    {
        const QString entry = t->selector()->currentText();
        KstSim::ClearOperationLog(id);
        t->dialogs->files.enqueue(path);
        t->button("btnUploadLocalMap")->click();
        const QString text = QString("'%1' was not uploaded to '%2': %3.").arg(path, entry, reason);
        QCOMPARE(t->dialogs->messages.last(), "Upload Local Map|" + text);
        QCOMPARE(t->lines.last(), text);
        QVERIFY(!t->panel->transferRunning());
        QVERIFY(operations(id, "Run FileOperationExecute").isEmpty());
        QCOMPARE(cameraFile(id, entry.toUtf8().constData()), before);
        QVERIFY(t->button("btnUploadLocalMap")->isEnabled());
    }

    std::vector<uint8_t> cameraFile(const char* id, const char* entry)
    {
        std::vector<uint8_t> bytes;
        KstSim::ReadCameraFile(id, entry, "", bytes);
        return bytes;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        qRegisterMetaType<KstSim::FeatureFault>();
        sim = std::make_unique<DefectPixelSim>();
        QVERIFY(!DefectPixelSim::addModel(kFileModel, "HX-25M-DPF.xml").isEmpty());
        QVERIFY(!DefectPixelSim::addModel(kMapOf5, "HT-160M-DP5.xml").isEmpty());
        QVERIFY(!DefectPixelSim::addModel(kMapOf0, "HT-160M-DP0.xml").isEmpty());
    }

    void init()
    {
        t = std::make_unique<PanelUnderTest<RVKDefectPixelCorrection>>(*sim);
        // More than the model's 4096, so that local maps of several transfer chunks go up.
        mapTakes(kHX25M, 30000);
    }

    void cleanup()
    {
        openPool();
        t.reset();
    }

    void cleanupTestCase()
    {
        sim.reset();
        // The downloads wrote at devices of their own only.
        QCOMPARE(LocalNodes::type("/dev/null"), mode_t(S_IFCHR));
    }

    void listsTheDefectMapFilesWithTheirAccess()
    {
        QVERIFY(t->bind(kHX25M));
        QVERIFY(!t->panel->isRegisterMode());
        QCOMPARE(t->panel->mapRevision(), 4u);
        QStringList names;
        for (int i = 0; i < t->selector()->count(); ++i)
            names << t->selector()->itemText(i);
        QCOMPARE(names, QStringList({"DefPixMap0", "DefPixMap1", "DefPixMap2", "DefPixMap3"}));
        QCOMPARE(t->selector()->itemData(2, RVKDefectPixelCorrection::kChunkIdRole).toUInt(), 4097u);
        // DefPixMap0 can only be read: no upload to it.
        QVERIFY(t->selectMap("DefPixMap0"));
        QVERIFY(t->button("btnDownloadMapToFile")->isEnabled());
        QVERIFY(!t->button("btnUploadLocalMap")->isEnabled());
        QVERIFY(t->selectMap("DefPixMap1"));
        QVERIFY(t->button("btnUploadLocalMap")->isEnabled());
        // Monochrome: the bright tab is offered and the tooltip names both means.
        QCOMPARE(t->button("btnGenerateMap")->toolTip(),
                 QString("Generate map from the resulting dark and bright mean images."));
    }

    void offersOnlyDefectMapChunkIdsAndKnowsWriteOnlyFiles()
    {
        QVERIFY(t->bind(kFileModel));
        QCOMPARE(t->selector()->count(), 2);
        QCOMPARE(t->selector()->itemText(0), QString("DefPixMap0"));
        QCOMPARE(t->selector()->itemText(1), QString("DefPixMap2"));
        QVERIFY(t->selectMap("DefPixMap2"));
        QVERIFY(!t->button("btnDownloadMapToFile")->isEnabled());
        QVERIFY(t->button("btnUploadLocalMap")->isEnabled());
    }

    void anUnreadableChunkIdFollowsTheRevision()
    {
        KstSim::InjectFeatureFault(kHT160M, "FileChunkId", KstSim::FeatureFault::Get,
                                   KstErrorOther, KstSim::Persistent);
        QVERIFY(t->bind(kHT160M));
        QCOMPARE(t->panel->mapRevision(), 0u);
        QCOMPARE(t->selector()->count(), 2);
        QCOMPARE(t->selector()->itemData(1, RVKDefectPixelCorrection::kChunkIdRole).toUInt(), 4096u);
    }

    void refusesCamerasWithoutUsableMaps()
    {
        QVERIFY(!t->bind(kCT900X));
        QCOMPARE(t->selector()->count(), 0);
        t->panel->Reset();
        // Every map file refuses to be selected: nothing is offered.
        KstSim::InjectFeatureFault(kHX25M, "FileSelector", KstSim::FeatureFault::Set,
                                   KstErrorOther, KstSim::Persistent);
        QVERIFY(!t->bind(kHX25M));
        // The camera held by another application cannot be opened at all.
        QVERIFY(sim->open(kHV12M) == nullptr);
    }

    void uploadsTheSealedContainerIntoTheCamera()
    {
        QVERIFY(t->bind(kHX25M));
        generateFromDark();
        QVERIFY(t->selectMap("DefPixMap1"));
        QVERIFY(t->button("btnUploadMapToCam")->isEnabled());
        t->button("btnUploadMapToCam")->click();
        QVERIFY(!t->button("btnUploadMapToCam")->isEnabled());
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Upload Generated Map task has been successfully done."));
        QVERIFY(t->lines.contains("Upload Generated Map 'DefPixMap1': 68 bytes written."));
        // Revision 4: three words per entry, chunk id 4100, classified types.
        QCOMPARE(cameraFile(kHX25M, "DefPixMap1"),
                 expectedContainer(4100, true, 64, 64 * 48,
                                   {{5, 7, 111}, {30, 10, 112}, {31, 10, 112}}));
        QVERIFY(t->button("btnUploadMapToCam")->isEnabled());
    }

    void savesTheContainerOfRevision0WithTheFilesChunkId()
    {
        QVERIFY(t->bind(kHT160M));
        generateFromDark();
        QVERIFY(t->selectMap("DefPixMap1"));
        t->button("btnGenerateMap")->click(); // the chunk id is taken when the map is made
        t->dialogs->files.enqueue(dir.filePath("rev0"));
        t->button("btnSaveMapToFile")->click();
        QCOMPARE(toBytes(fileBytes(dir.filePath("rev0.bin"))),
                 expectedContainer(4097, false, 64, 64 * 48, {{5, 7, 0}, {30, 10, 0}, {31, 10, 0}}));
        QCOMPARE(t->lines.last(), QString("Map saved to '%1'.").arg(dir.filePath("rev0.bin")));
        // A file that cannot be written is reported, in the box and in the log.
        const QString missing = dir.filePath("missing/folder/map.bin");
        t->dialogs->files.enqueue(missing);
        t->button("btnSaveMapToFile")->click();
        const QString text = "Save to file failed! " + LocalNodes::missingText().arg(missing);
        QCOMPARE(t->dialogs->messages.last(), "Save Map|" + text);
        QCOMPARE(t->lines.last(), text);
    }

    void aFailedSaveKeepsTheOldFile()
    {
        QVERIFY(t->bind(kHX25M));
        generateFromDark();
        // The 68-byte container does not fit.
        expectFailedSaveKeeps(*t, dir.filePath("older.bin"), "an older map");
    }

    void aSaveWhereNoFileCanBeWrittenSaysWhy_data() { UnwritableTarget::addRows(); }

    void aSaveWhereNoFileCanBeWrittenSaysWhy()
    {
        QFETCH(QString, target);
        QVERIFY(t->bind(kHX25M));
        generateFromDark();
        expectSaveRefusedBy(*t, target, "map.bin");
    }

    void uploadsALocalMapAndDownloadsItAgain()
    {
        QVERIFY(t->bind(kHX25M));
        generateFromDark();
        const QByteArray local = localMap(16000);
        QCOMPARE(local.size(), 192032);
        const QString path = dir.filePath("local.bin");
        QVERIFY(writeFile(path, local));
        QVERIFY(t->selectMap("DefPixMap3"));
        t->dialogs->files.enqueue(path);
        t->button("btnUploadLocalMap")->click();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
        QVERIFY(t->lines.contains(
            QString("Upload Local File '%1': 192032 bytes written.").arg(path)));
        QCOMPARE(cameraFile(kHX25M, "DefPixMap3"), toBytes(local));
        // After a local map went up the generated map is not offered until the next recompute.
        QVERIFY(!t->button("btnUploadMapToCam")->isEnabled());

        t->dialogs->files.enqueue(dir.filePath("DOWN.BIN"));
        t->button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Download task has been successfully done."));
        QVERIFY(t->lines.contains("Download device file : 192032 bytes written."));
        QCOMPARE(fileBytes(dir.filePath("DOWN.BIN")), local);

        // The factory map of the read-only file comes down into a name without extension.
        QVERIFY(t->selectMap("DefPixMap0"));
        t->dialogs->files.enqueue(dir.filePath("factory"));
        t->button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(toBytes(fileBytes(dir.filePath("factory.bin"))), cameraFile(kHX25M, "DefPixMap0"));
    }

    void failedUploads_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<KstSim::FeatureFault>("fault");
        QTest::addColumn<int>("argument");
        QTest::newRow("open mode refused") << "FileOpenMode" << KstSim::FeatureFault::Set << 0;
        QTest::newRow("first chunk refused")
            << "FileOperationExecute" << KstSim::FeatureFault::Chunk << 1;
        QTest::newRow("buffer refused") << "FileAccessBuffer" << KstSim::FeatureFault::Set << 0;
        QTest::newRow("close refused")
            << "FileOperationExecute" << KstSim::FeatureFault::CloseFile << 0;
    }

    void failedUploads()
    {
        QFETCH(QString, feature);
        QFETCH(KstSim::FeatureFault, fault);
        QFETCH(int, argument);
        QVERIFY(t->bind(kHX25M));
        generateFromDark();
        QVERIFY(t->selectMap("DefPixMap1"));
        KstSim::ClearOperationLog(kHX25M);
        KstSim::InjectFeatureFault(kHX25M, feature.toStdString(), fault, KstErrorOther,
                                   KstSim::Once, argument);
        t->button("btnUploadMapToCam")->click();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Upload Generated Map Error occurs during File Access."));
        QVERIFY(t->lines.last().startsWith("Upload Generated Map 'DefPixMap1' failed: "));
        // After the failed transfer the camera is asked once more to close the file (it may
        // answer that none is open).
        const QStringList ops = operations(kHX25M);
        QVERIFY(ops.size() >= 2);
        QCOMPARE(ops.at(ops.size() - 2), QString("Set FileOperationSelector=Close"));
        QVERIFY(ops.last().startsWith("Run FileOperationExecute Close"));
        QVERIFY(t->button("btnUploadMapToCam")->isEnabled());
    }

    void failedDownloads_data()
    {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<KstSim::FeatureFault>("fault");
        QTest::addColumn<int>("argument");
        QTest::newRow("open refused") << "FileOpenMode" << KstSim::FeatureFault::Set << 0;
        QTest::newRow("first chunk refused")
            << "FileOperationExecute" << KstSim::FeatureFault::Chunk << 1;
        QTest::newRow("short buffer") << "FileAccessBuffer" << KstSim::FeatureFault::ShortBuffer
                                      << 10;
        QTest::newRow("negative size") << "FileSize" << KstSim::FeatureFault::NegativeSize << 0;
    }

    void failedDownloads()
    {
        QFETCH(QString, feature);
        QFETCH(KstSim::FeatureFault, fault);
        QFETCH(int, argument);
        QVERIFY(t->bind(kHX25M));
        const QString path = dir.filePath("kept.bin");
        QVERIFY(writeFile(path, "an older map"));
        QVERIFY(t->selectMap("DefPixMap0"));
        KstSim::InjectFeatureFault(kHX25M, feature.toStdString(), fault, KstErrorOther,
                                   KstSim::Once, argument);
        t->dialogs->files.enqueue(path);
        t->button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Download Error occurs during File Access."));
        QVERIFY(t->lines.last().startsWith("Download device file  failed: "));
        QCOMPARE(fileBytes(path), QByteArray("an older map"));
    }

    // A map downloaded where the user chose writes it as what it is: a device as it is, a pipe or
    // a socket (also behind a link) is refused, and an empty camera file replaces nothing. The
    // node stays what it was, and the line says why. Devices are the test's own.
    void aDownloadKeepsWhatItLandsOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("why"); // %1: the local path; empty: downloaded
        const QString kept = LocalNodes::keptText();
        const QString refused = LocalNodes::refusedText();
        QTest::newRow("device that takes all, behind a link") << "null" << true << "";
        QTest::newRow("device that takes nothing")
            << "full" << false << LocalNodes::fullText();
        QTest::newRow("pipe behind a link") << "fifo" << true << refused;
        QTest::newRow("socket") << "socket" << false << refused;
        QTest::newRow("socket behind a link") << "socket" << true << refused;
        QTest::newRow("empty camera file over a file") << "file" << false
                                                        << "The camera file is empty." + kept;
    }

    void aDownloadKeepsWhatItLandsOn()
    {
        QFETCH(QString, kind);
        QFETCH(bool, link);
        QFETCH(QString, why);
        QVERIFY(KstSim::WriteCameraFile(kHX25M, "DefPixMap3", "", {}));
        QVERIFY(t->bind(kHX25M));
        const char* const entry = kind == "file" ? "DefPixMap3" : "DefPixMap0";
        const size_t size = cameraFile(kHX25M, entry).size();
        QCOMPARE(size == 0, kind == "file");
        QVERIFY(t->selectMap(entry));
        QTemporaryDir target;
        const QString node = target.filePath("node.bin");
        if (kind == "file")
            QVERIFY(writeFile(node, "an older map"));
        else
            LOCAL_NODE_OR_SKIP(kind, node);
        const mode_t type = LocalNodes::type(node);
        const QString path = link ? target.filePath("link.bin") : node;
        if (link)
            QVERIFY(QFile::link(node, path));

        t->dialogs->files.enqueue(path);
        t->button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(LocalNodes::type(node), type);
        if (kind == "file")
            QCOMPARE(fileBytes(node), QByteArray("an older map"));
        QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                               | QDir::NoDotAndDotDot),
                 link ? QStringList({"link.bin", "node.bin"}) : QStringList{"node.bin"});
        QCOMPARE(t->lines.last(),
                 why.isEmpty() ? QString("Download device file : %1 bytes written.").arg(size)
                               : "Download device file  failed: 0 bytes written. " + why.arg(path));
        QCOMPARE(t->dialogs->messages.last(),
                 why.isEmpty() ? QString("File Access|Download task has been successfully done.")
                               : QString("File Access|Download Error occurs during File Access."));
    }

    void localMapsThePanelWouldNotWriteAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const std::vector<Defect> two = manyDefects(2);
        QByteArray unsealed = asBytes(expectedContainer(4100, true, 64, 64 * 48, two));
        unsealed[8] = char(unsealed[8] ^ 1);
        QTest::newRow("text file") << QByteArray("defects: 12;34;101 5;6;0\n")
                                   << "it is no defect map container";
        QTest::newRow("empty file") << QByteArray() << "it is no defect map container";
        QTest::newRow("size field not the file's size")
            << localMap(2) + QByteArray(4, '\0')
            << "its size field or chunk sizes do not agree with the file";
        QTest::newRow("not sealed") << unsealed << "its checksum is wrong";
        QTest::newRow("entries of revision 3")
            << asBytes(expectedContainer(4100, false, 64, 64 * 48, two))
            << "it is no defect map of the camera's map revision 4";
        QTest::newRow("another chunk id")
            << asBytes(expectedContainer(4097, true, 64, 64 * 48, two))
            << "it is a map for chunk id 4097, the map file takes 4100";
        QTest::newRow("another width")
            << asBytes(expectedContainer(4100, true, 48, 64 * 48, two))
            << "it is a map 48 pixels wide of 3072 pixels, the camera's sensor is 64 x 48";
        QTest::newRow("another pixel count")
            << asBytes(expectedContainer(4100, true, 64, 64 * 47, two))
            << "it is a map 64 pixels wide of 3008 pixels, the camera's sensor is 64 x 48";
        QTest::newRow("more entries than the map takes")
            << localMap(4097) << "it holds more defect pixels than the 4096 the camera's map takes";
        const auto outside = [](uint32_t x, uint32_t y) {
            return asBytes(expectedContainer(4100, true, 64, 64 * 48, {{1, 1, 111}, {x, y, 111}}));
        };
        QTest::newRow("an entry at x 64")
            << outside(64, 0) << "it has a defect pixel at x 64, y 0, outside the sensor's 64 x 48 pixels";
        QTest::newRow("an entry at x 2^32 - 1")
            << outside(0xFFFFFFFFu, 5)
            << "it has a defect pixel at x 4294967295, y 5, outside the sensor's 64 x 48 pixels";
        QTest::newRow("an entry at y 48")
            << outside(0, 48) << "it has a defect pixel at x 0, y 48, outside the sensor's 64 x 48 pixels";
    }

    void localMapsThePanelWouldNotWriteAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QVERIFY(t->bind(kHX25M));
        mapTakes(kHX25M, 4096);
        const std::vector<uint8_t> before = toBytes(localMap(3));
        QVERIFY(KstSim::WriteCameraFile(kHX25M, "DefPixMap2", "", before));
        const QString path = dir.filePath("refused.bin");
        QVERIFY(writeFile(path, bytes));
        QVERIFY(t->selectMap("DefPixMap2"));
        expectLocalMapRefused(kHX25M, path, reason, before);
    }

    // A typed map chosen for HT-160M's "DefPixMap1" (chunk id 4097, takes 4096 defect pixels) is
    // refused for its chunk id, also when its file is larger than any map the slot takes.
    void aMapForAnotherChunkIdIsSaidSoWhateverItsSize_data()
    {
        QTest::addColumn<int>("defects");
        QTest::newRow("100 defect pixels") << 100;
        QTest::newRow("2800 defect pixels, more bytes than 4096 of the slot's") << 2800;
    }

    void aMapForAnotherChunkIdIsSaidSoWhateverItsSize()
    {
        QFETCH(int, defects);
        QVERIFY(t->bind(kHT160M));
        const QString path = dir.filePath("typed.bin");
        QVERIFY(writeFile(path, localMap(defects)));
        QVERIFY(t->selectMap("DefPixMap1"));
        expectLocalMapRefused(kHT160M, path, "it is a map for chunk id 4100, the map file takes 4097",
                              cameraFile(kHT160M, "DefPixMap1"));
    }

    // A file larger than any map of the slot, chosen by mistake, is said to be so (unread); only
    // a defect map by its header is said to hold more defect pixels than the map takes.
    void aFileLargerThanAnyMapIsSaidSo_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("reason");
        const auto header = [](uint32_t chunkId, qint64 size) {
            std::vector<uint8_t> bytes = expectedContainer(chunkId, false, 5120, 5120 * 5120, {});
            bytes.resize(20);
            for (int i = 0; i < 4; ++i) {
                bytes[4 + i] = uint8_t(uint64_t(size) >> (8 * i));
                bytes[16 + i] = uint8_t(uint64_t(size - 12) >> (8 * i));
            }
            return asBytes(bytes);
        };
        const qint64 nucMap = 2LL * 5120 * 5120 + 32;
        QTest::newRow("NUC shading map of 52 MB")
            << header(0x2001, nucMap) << nucMap
            << "it is 52428832 bytes, larger than any map the camera takes (at most 49184 bytes)";
        QTest::newRow("100 MB of anything")
            << QByteArray("some file") << qint64(100) * 1024 * 1024
            << "it is 104857600 bytes, larger than any map the camera takes (at most 49184 bytes)";
        const qint64 defectMap = 32 + 5000 * 12;
        QTest::newRow("defect map of 5000 entries")
            << header(4100, defectMap) << defectMap
            << "it holds more defect pixels than the 4096 the camera's map takes";
    }

    void aFileLargerThanAnyMapIsSaidSo()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        QVERIFY(t->bind(kHX25M));
        mapTakes(kHX25M, 4096);
        const QString path = dir.filePath("large.bin");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(head), qint64(head.size()));
            QVERIFY(file.resize(size)); // sparse
        }
        QVERIFY(t->selectMap("DefPixMap2"));
        expectLocalMapRefused(kHX25M, path, reason, cameraFile(kHX25M, "DefPixMap2"));
        QFile::remove(path);
    }

    // Generate Map says what did not fit the camera's map instead of a success.
    void generatingSaysACutAtTheMapSize_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("said");
        QTest::newRow("map takes 5") << QString(kMapOf5) << "5"
                                     << "Generate Map: only 5 of the 24 defect pixels found are in "
                                        "the map, 19 left out. The camera's map takes 5.";
        QTest::newRow("map takes none")
            << QString(kMapOf0) << "0"
            << "Generate Map: the camera's map takes no defect pixels; the 24 defect pixels found "
               "were left out.";
        QTest::newRow("map takes them all") << QString(kHX25M) << "24"
                                            << "Map successfully generated.";
    }

    void generatingSaysACutAtTheMapSize()
    {
        QFETCH(QString, camera);
        QFETCH(QString, count);
        QFETCH(QString, said);
        const std::string id = camera.toStdString();
        QVERIFY(t->bind(id.c_str()));
        const QString dark = writeIndexedBmp(dir.filePath("scattered.bmp"), 64, 48,
                                             scatteredDarkValue);
        t->dialogs->openFiles.enqueue({dark});
        t->button("btnAddDarkImage")->click();
        t->button("btnGenerateMap")->click();
        QCOMPARE(t->w<QLineEdit>("txtDefectPixelCount")->text(), count);
        QCOMPARE(t->lines.last(), said);
        const bool cut = count != "24";
        QCOMPARE(t->dialogs->messages.contains("Generate Map|" + said), cut);
        QCOMPARE(t->lines.contains("Map successfully generated."), !cut);
        // The first positions found are kept.
        if (count == "5") {
            const t_defpix* defects = t->panel->defectList();
            for (unsigned i = 0; i < 5; ++i) {
                QCOMPARE(defects[i].x, 4 + 8 * i);
                QCOMPARE(defects[i].y, 4u);
            }
        }
    }

    // Into a map that takes no defect pixels nothing goes up, and no success is reported.
    void aMapThatTakesNoDefectPixelsIsNotUploaded()
    {
        QVERIFY(t->bind(kMapOf0));
        generateFromDark(0);
        QVERIFY(t->selectMap("DefPixMap1"));
        QVERIFY(t->button("btnUploadMapToCam")->isEnabled());
        KstSim::ClearOperationLog(kMapOf0);
        const int boxes = t->dialogs->messages.size();
        t->button("btnUploadMapToCam")->click();
        // The refusal alone: no question to overwrite the map.
        QCOMPARE(t->dialogs->messages.size(), boxes + 1);
        QCOMPARE(t->dialogs->messages.last(),
                 QString("Upload Defect Pixel Map|Upload failed: the camera's map takes no "
                         "defect pixels"));
        QCOMPARE(t->lines.last(),
                 QString("Upload failed: the camera's map takes no defect pixels!"));
        QVERIFY(!t->panel->transferRunning());
        QVERIFY(operations(kMapOf0, "Run FileOperationExecute").isEmpty());
        QVERIFY(cameraFile(kMapOf0, "DefPixMap1").empty());

        // Nor an empty map from a file, as the panel saved it for this map file.
        const QString path = dir.filePath("empty.bin");
        QVERIFY(writeFile(path, asBytes(expectedContainer(4097, false, 64, 64 * 48, {}))));
        expectLocalMapRefused(kMapOf0, path, "the camera's map takes no defect pixels", {});
    }

    // Generated with one map file selected, uploaded into another: the container carries the
    // chunk id of the file it goes into, so that the panel takes it back from there.
    void aGeneratedMapGoesUpUnderTheChunkIdOfItsMapFile()
    {
        QVERIFY(t->bind(kHT160M));
        QVERIFY(t->selectMap("DefPixMap1"));
        generateFromDark();
        QVERIFY(t->selectMap("DefPixMap0"));
        t->button("btnUploadMapToCam")->click();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Upload Generated Map task has been successfully done."));
        QCOMPARE(cameraFile(kHT160M, "DefPixMap0"),
                 expectedContainer(4096, false, 64, 64 * 48,
                                   {{5, 7, 0}, {30, 10, 0}, {31, 10, 0}}));

        const QString path = dir.filePath("from-map0.bin");
        t->dialogs->files.enqueue(path);
        t->button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(toBytes(fileBytes(path)), cameraFile(kHT160M, "DefPixMap0"));
        t->dialogs->files.enqueue(path);
        t->button("btnUploadLocalMap")->click();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
    }

    // A pipe picked in any of the panel's file dialogs is refused unopened, with a box and an
    // error line; the window is not held and nothing goes to the camera.
    void aPipeChosenAnywhereIsRefusedUnopened_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("map");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("local map, file mode")
            << QString(kHX25M) << "DefPixMap3" << "btnUploadLocalMap" << "Upload Local Map";
        QTest::newRow("text map, register mode")
            << QString(kHR120C) << "UserMap1" << "btnUploadLocalMap" << "Import Map";
        QTest::newRow("dark image") << QString(kHX25M) << "DefPixMap3" << "btnAddDarkImage"
                                    << "Load Image";
    }

    void aPipeChosenAnywhereIsRefusedUnopened()
    {
        QFETCH(QString, camera);
        QFETCH(QString, map);
        QFETCH(QString, button);
        QFETCH(QString, title);
        const std::string id = camera.toStdString();
        QVERIFY(t->bind(id.c_str()));
        QVERIFY(t->selectMap(map));
        const QString path = dir.filePath("chosen-pipe");
        PipeInFolder pipe(path);
        QVERIFY(pipe.made);
        t->dialogs->files.enqueue(path);
        t->dialogs->openFiles.enqueue({path});
        KstSim::ClearOperationLog(id);
        t->button(button.toUtf8().constData())->click();
        const QString refusal = QString("'%1' is not a regular file.").arg(path);
        QVERIFY2(t->dialogs->messages.contains(title + "|" + refusal),
                 qPrintable(t->dialogs->messages.join('\n')));
        QVERIFY2(t->lines.contains(refusal), qPrintable(t->lines.join('\n')));
        QVERIFY(!t->panel->transferRunning());
        QVERIFY(operations(id, "Run FileOperationExecute").isEmpty());
        QVERIFY(operations(id, "WriteMemory").isEmpty());
    }

    // The file is replaced after its check, before the pending upload runs: what reaches the
    // camera is what was checked.
    void theCheckedBytesAreTheBytesUploaded()
    {
        const QByteArray checked = localMap(8000);
        startPendingUpload("swapped.bin", checked);
        const QByteArray unchecked = QByteArray("no map at all").repeated(100);
        QVERIFY(writeFile(dir.filePath("swapped.bin"), unchecked));
        openPool();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
        QCOMPARE(cameraFile(kHX25M, "DefPixMap3"), toBytes(checked));
        QVERIFY(t->lines.contains(QString("Upload Local File '%1': %2 bytes written.")
                                      .arg(dir.filePath("swapped.bin"))
                                      .arg(checked.size())));
    }

    void savedMapsGoUpUnchanged_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("entry");
        QTest::newRow("revision 4, chunk id 4100 for every map file")
            << QString(kHX25M) << "DefPixMap2";
        QTest::newRow("revision 0, the map file's own chunk id") << QString(kHT160M)
                                                                 << "DefPixMap1";
    }

    void savedMapsGoUpUnchanged()
    {
        QFETCH(QString, camera);
        QFETCH(QString, entry);
        const std::string id = camera.toStdString();
        QVERIFY(t->bind(id.c_str()));
        QVERIFY(t->selectMap(entry));
        generateFromDark();
        const QString path = dir.filePath("saved.bin");
        t->dialogs->files.enqueue(path);
        t->button("btnSaveMapToFile")->click();
        t->dialogs->files.enqueue(path);
        t->button("btnUploadLocalMap")->click();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
        QCOMPARE(cameraFile(id.c_str(), entry.toUtf8().constData()), toBytes(fileBytes(path)));
    }

    void aRevision0MapGoesOnlyIntoAMapFileOfItsChunkId()
    {
        QVERIFY(t->bind(kHT160M));
        QVERIFY(t->selectMap("DefPixMap1"));
        generateFromDark();
        const QString path = dir.filePath("for4097.bin");
        t->dialogs->files.enqueue(path);
        t->button("btnSaveMapToFile")->click();
        QVERIFY(t->selectMap("DefPixMap0"));
        t->dialogs->files.enqueue(path);
        t->button("btnUploadLocalMap")->click();
        QCOMPARE(t->lines.last(), QString("'%1' was not uploaded to 'DefPixMap0': it is a map for "
                                          "chunk id 4097, the map file takes 4096.")
                                      .arg(path));
        QVERIFY(!t->panel->transferRunning());
    }

    void anUnreadableDefMatchTableIsReported_data()
    {
        // How the file is changed: "keep", "remove" or "write" the table's bytes. What the log
        // says: nothing, that there is no table, or that the defaults were written again.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("said");
        const QByteArray none;
        QTest::newRow("as the settings store wrote it") << "keep" << none << "nothing";
        // Kept aside before anything reads it, as at start, and the defaults written in its place.
        QTest::newRow("a value QSettings cannot read safely")
            << "write" << QByteArray("[DefMatch00]\nrow1=@Variant(\\0\\0\\0\\t\\x7f\\0\\0\\0)\n")
            << "kept aside";
        QTest::newRow("over 1 MiB")
            << "write" << QByteArray("[DefMatch00]\n") + QByteArray(1024 * 1024, ';') << "kept aside";
        QTest::newRow("an entry of five keys")
            << "write" << QByteArray("[DefMatch00]\nr1=1\nr2=1\nr3=1\nr4=1\ncode=111\n")
            << "no table";
        QTest::newRow("deleted") << "remove" << none << "written again";
        QTest::newRow("emptied") << "write" << QByteArray("") << "no table";
        QTest::newRow("comments only")
            << "write" << QByteArray("; DefMatch table\n; [DefMatch00]\n;a=-1, -1, -1, -1, -1\n")
            << "no table";
        // Binary bytes without '[', '/' or '\\', so that QSettings finds no group in them.
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary += char((i * 167 + i / 256) & 0xFF);
        for (const char c : {'[', '/', '\\'})
            binary.replace(c, '\x80');
        QTest::newRow("binary bytes") << "write" << binary << "no table";
        // The default table as an editor saves it in UTF-16: a byte order mark, then
        // little-endian code units.
        QSettings* defaults = RVKSettings::getInstance()->deffMatch;
        defaults->sync();
        const QString text = QString::fromUtf8(fileBytes(defaults->fileName()));
        QVERIFY(text.startsWith("[DefMatch00]"));
        const QByteArray utf16 = QByteArray("\xFF\xFE")
            + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QTest::newRow("saved again as UTF-16") << "write" << utf16 << "no table";
    }

    // The table spoiled while the program runs: one line when a camera is bound, and the map's
    // defects keep type 0; a removed table comes back with the defaults, and so does one that
    // QSettings cannot read, with a warning that names where it is kept.
    void anUnreadableDefMatchTableIsReported()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, table);
        QFETCH(QString, said);
        const QString path = RVKSettings::getInstance()->deffMatch->fileName();
        const QByteArray written = fileBytes(path);
        QVERIFY(!written.isEmpty());
        const auto restore = qScopeGuard([&] { writeFile(path, written); });
        if (change == "remove")
            QVERIFY(QFile::remove(path));
        else if (change == "write")
            QVERIFY(writeFile(path, table));
        const QString shown = QDir::toNativeSeparators(path);
        const QString kept = path + ".unusable";
        const auto removeKept = qScopeGuard([&] { QFile::remove(kept); });
        if (said == "kept aside")
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QString("Settings file %1 has no usable contents; it is reset to its "
                                                    "defaults. The old file is kept as %2.")
                                                .arg(shown, QDir::toNativeSeparators(kept))));
        QVERIFY(t->bind(kHX25M));
        const QString noTable = QString("Settings file %1 has no usable DefMatch table; defect "
                                        "pixels are not classified.")
                                    .arg(shown);
        const QString writtenAgain = QString("Settings file %1 was missing; the default DefMatch "
                                             "table was written again.")
                                         .arg(shown);
        QCOMPARE(t->lines.count(noTable), said == "no table" ? 1 : 0);
        QCOMPARE(t->lines.count(writtenAgain), said == "written again" ? 1 : 0);
        if (change == "remove" || said == "kept aside")
            QCOMPARE(fileBytes(path), written);
        QCOMPARE(fileBytes(kept), said == "kept aside" ? table : QByteArray());
        generateFromDark();
        const bool usable = said != "no table";
        const t_defpix* defects = t->panel->defectList();
        QCOMPARE(defects[0].type, usable ? 111u : 0u);
        QCOMPARE(defects[1].type, usable ? 112u : 0u);
    }

    void progressStartsAfreshForEveryTransfer()
    {
        QVERIFY(t->bind(kHX25M));
        auto* progress = t->panel->findChild<QProgressDialog*>();
        QVERIFY(progress);
        QCOMPARE(progress->windowModality(), Qt::WindowModal);
        QCOMPARE(progress->windowTitle(), QString("Uploading Map..."));
        QCOMPARE(progress->labelText(), QString("Uploading....."));
        t->panel->progressBar_valueChanged(1000, "DefPixMap1", "Write");
        QCOMPARE(progress->value(), 0);
        t->panel->progressBar_valueChanged(250, "DefPixMap1", "Write");
        QCOMPARE(progress->value(), 75);
        t->panel->progressBar_valueChanged(0, "DefPixMap1", "Write");
        t->panel->progressBar_valueChanged(4000, "DefPixMap1", "Read");
        QCOMPARE(progress->value(), 0);
        t->panel->progressBar_valueChanged(3000, "DefPixMap1", "Read");
        QCOMPARE(progress->value(), 25);
    }

    void closingTheCameraWaitsForARunningTransfer()
    {
        startPendingUpload("closing.bin", localMap(8000));
        QSignalSpy closeRequests(t->panel.get(), &RVKDefectPixelCorrection::cameraCloseRequested);
        t->button("btnCloseCamera")->click();
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(t->panel->transferFuture().isFinished());
        openPool();
        QCOMPARE(cameraFile(kHX25M, "DefPixMap3"), toBytes(localMap(8000)));
    }

    void progressFollowsARealTransfer()
    {
        QVERIFY(t->bind(kHX25M));
        auto* bar = t->panel->findChild<QProgressDialog*>()->findChild<QProgressBar*>();
        QVERIFY(bar);
        QList<int> values;
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) { values << value; });
        QVERIFY(writeFile(dir.filePath("large.bin"), localMap(25000)));
        QVERIFY(t->selectMap("DefPixMap3"));
        t->dialogs->files.enqueue(dir.filePath("large.bin"));
        t->button("btnUploadLocalMap")->click();
        waitForTransfer();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
        // Five chunks: the percentages of the reports in between, rising.
        QList<int> between;
        for (int value : values)
            if (value > 0 && value < 100)
                between << value;
        QVERIFY2(!between.isEmpty(), "no progress between start and end");
        QVERIFY(std::is_sorted(between.begin(), between.end()));
    }

    void aCameraClosedWhileAskingStartsNoTransfer()
    {
        // The shell closes the camera (and resets the panel) while the question is open.
        class ClosingDialogs : public ScriptedDialogs
        {
        public:
            ClosingDialogs(std::shared_ptr<Log> log, RVKDefectPixelCorrection* panel)
                : ScriptedDialogs(std::move(log)), panel(panel)
            {
            }
            QMessageBox::StandardButton question(QWidget*, const QString&, const QString&,
                                                 QMessageBox::StandardButtons,
                                                 QMessageBox::StandardButton) override
            {
                panel->Reset();
                return QMessageBox::Yes;
            }

        private:
            RVKDefectPixelCorrection* panel;
        };
        QVERIFY(t->bind(kHX25M));
        generateFromDark();
        QVERIFY(t->selectMap("DefPixMap1"));
        t->panel->setDialogs(std::make_unique<ClosingDialogs>(t->dialogs, t->panel.get()));
        t->button("btnUploadMapToCam")->click();
        QVERIFY(!t->panel->transferRunning());
        QTest::qWait(20);
        QVERIFY(!t->dialogs->messages.join("\n").contains("File Access|"));
    }

    void destroyingThePanelWaitsForItsTransfer()
    {
        startPendingUpload("destroyed.bin", localMap(8000));
        const QFuture<bool> transfer = t->panel->transferFuture();
        t->panel.reset(); // deletes the camera only once the transfer is over
        QVERIFY(transfer.isFinished());
        openPool();
        // Cancelled before it started, or run to its end: never a part of the file.
        const std::vector<uint8_t> stored = cameraFile(kHX25M, "DefPixMap3");
        QVERIFY(stored.empty() || stored == toBytes(localMap(8000)));
    }

    // A transfer lasts until its end is handled, not until its pool task returns. With the task
    // over and its end not yet handled (no event processed since), whatever judges the buttons
    // again keeps every transfer off, and a second transfer asked for starts nothing; then the
    // first one's end comes, with its box, its line and, after a failure, the camera file closed.
    void aTransferLastsUntilItsEndIsHandled_data()
    {
        QTest::addColumn<QString>("judge");
        QTest::addColumn<bool>("fails");
        QTest::newRow("map picked again") << "pick" << false;
        QTest::newRow("image added") << "image" << false;
        QTest::newRow("map generated") << "generate" << false;
        QTest::newRow("progress at 100 %") << "progress" << false;
        QTest::newRow("map picked again, download failed") << "pick" << true;
    }

    void aTransferLastsUntilItsEndIsHandled()
    {
        QFETCH(QString, judge);
        QFETCH(bool, fails);
        QVERIFY(t->bind(kHX25M));
        const std::vector<uint8_t> stored = toBytes(localMap(8));
        QVERIFY(KstSim::WriteCameraFile(kHX25M, "DefPixMap1", "", stored));
        QVERIFY(t->selectMap("DefPixMap1"));
        if (fails)
            KstSim::InjectFeatureFault(kHX25M, "FileOpenMode", KstSim::FeatureFault::Set,
                                       KstErrorOther, KstSim::Once);
        KstSim::ClearOperationLog(kHX25M);
        const QString target = dir.filePath("held.bin");
        t->dialogs->files.enqueue(target);
        t->button("btnDownloadMapToFile")->click();
        // The task runs to its end while no event is handled: its end waits in the queue.
        t->panel->transferFuture().waitForFinished();
        if (judge == "pick") {
            emit t->selector()->activated(t->selector()->currentIndex());
        } else if (judge == "image") {
            t->dialogs->openFiles.enqueue(
                {writeIndexedBmp(dir.filePath("judge.bmp"), 64, 48, darkValue)});
            t->button("btnAddDarkImage")->click();
        } else if (judge == "generate") {
            generateFromDark();
        } else {
            t->panel->progressBar_valueChanged(1000, "DefPixMap1", "Read");
            t->panel->progressBar_valueChanged(0, "DefPixMap1", "Read");
        }
        QVERIFY(!t->button("btnDownloadMapToFile")->isEnabled());
        QVERIFY(!t->button("btnUploadLocalMap")->isEnabled());
        QVERIFY(!t->button("btnUploadMapToCam")->isEnabled());
        QVERIFY(t->panel->transferRunning());
        const int boxes = t->dialogs->messages.size();
        const int asked = t->dialogs->captions.size();
        for (const char* slot : {"on_btnDownloadMapToFile_clicked", "on_btnUploadLocalMap_clicked",
                                 "on_btnUploadMapToCam_clicked"})
            QVERIFY(QMetaObject::invokeMethod(t->panel.get(), slot));
        QCOMPARE(t->dialogs->captions.size(), asked);
        QCOMPARE(t->dialogs->messages.size(), boxes);

        QTRY_VERIFY_WITH_TIMEOUT(!t->panel->transferRunning(), WaitBound::kMs);
        QCOMPARE(t->dialogs->messages.mid(boxes),
                 QStringList{fails ? QString("File Access|Download Error occurs during File Access.")
                                   : QString("File Access|Download task has been successfully done.")});
        if (fails) {
            QVERIFY(t->lines.last().startsWith("Download device file  failed: "));
            const QStringList ops = operations(kHX25M);
            QVERIFY(ops.size() >= 2);
            QCOMPARE(ops.at(ops.size() - 2), QString("Set FileOperationSelector=Close"));
            QVERIFY(ops.last().startsWith("Run FileOperationExecute Close"));
        } else {
            QVERIFY(t->lines.contains(
                QString("Download device file : %1 bytes written.").arg(stored.size())));
            QCOMPARE(toBytes(fileBytes(target)), stored);
        }
        QVERIFY(t->button("btnDownloadMapToFile")->isEnabled());
        QVERIFY(t->button("btnUploadLocalMap")->isEnabled());
        QCOMPARE(t->button("btnUploadMapToCam")->isEnabled(), judge == "generate");
    }

    void oneTransferAtATimeAndResetWaitsForIt()
    {
        startPendingUpload("pending.bin", localMap(8000));
        QVERIFY(!t->button("btnDownloadMapToFile")->isEnabled());
        QVERIFY(!t->button("btnUploadLocalMap")->isEnabled());
        // A second request while the first runs starts nothing.
        const int captions = t->dialogs->captions.size();
        QMetaObject::invokeMethod(t->panel.get(), "on_btnDownloadMapToFile_clicked");
        QCOMPARE(t->dialogs->captions.size(), captions);

        const int boxes = t->dialogs->messages.size();
        t->panel->Reset();
        QVERIFY(t->panel->transferFuture().isFinished());
        openPool();
        QTest::qWait(50);
        // The transfer cut short by the reset is not reported.
        QCOMPARE(t->dialogs->messages.size(), boxes);
        QCOMPARE(t->selector()->count(), 0);
        QVERIFY(!t->button("btnUploadLocalMap")->isEnabled());
    }
};

QTEST_MAIN(TestDefectPixelFileMode)
#include "tst_dppanel_filemode.moc"
