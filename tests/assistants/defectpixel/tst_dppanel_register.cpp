// The defect pixel panel in register mode on the simulated cameras: t->binding, generation and the
// block upload by revision and byte order, typed maps of one defect, the protected factory map,
// the entry-by-entry upload of a text map with its block fallback, downloads with gaps, and text
// maps from outside, positions off the sensor and those whose word marks no entry among them.
#include "DefectPixelTestSupport.h"
#include "../nuc/AllocationFault.h"

#include "LogType.h"
#include "defpixregisterblock.h"
#include "rvdefectpixelcorrection.h"
#include "rvsettings.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

namespace {

constexpr uint64_t kEntries = 0x10025000;
constexpr uint64_t kControl = 0x10004000;
constexpr uint64_t kCount = 0x1000401C;
constexpr uint64_t kMaxEntries = 0x10004020;

// Test models added to the default set.
const char* const kBigR4 = "DEV_TEST_R4REG";
const char* const kNoRevision = "DEV_TEST_NOREV";
const char* const kMap1Only = "DEV_TEST_DPMAP1";
const char* const kMapOf20000 = "DEV_TEST_DPMAP20K";

// A uniform dark image (grey 20) with hot pixels (grey 60): an isolated one, a horizontal pair
// and one in the far corner.
int darkValue(int x, int y)
{
    if ((x == 5 && y == 7) || (y == 10 && (x == 30 || x == 31)) || (x == 63 && y == 47))
        return 60;
    return 20;
}

uint32_t word16(uint32_t x, uint32_t y)
{
    return x | (y << 16);
}

} // namespace

class TestDefectPixelRegisterMode : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DefectPixelSim> sim;
    QTemporaryDir dir;
    std::unique_ptr<PanelUnderTest<RVKDefectPixelCorrection>> t;

    void generateFromDark()
    {
        const QString dark = writeIndexedBmp(dir.filePath("dark.bmp"), 64, 48, darkValue);
        t->dialogs->openFiles.enqueue({dark});
        t->button("btnAddDarkImage")->click();
        QVERIFY(t->button("btnGenerateMap")->isEnabled());
        t->button("btnGenerateMap")->click();
        QCOMPARE(t->lines.last(), QString("Map successfully generated."));
        QCOMPARE(t->w<QLineEdit>("txtDefectPixelCount")->text(), QString("4"));
    }

    std::vector<uint32_t> mapWords(const char* id, uint32_t map)
    {
        std::vector<uint32_t> words;
        KstSim::DefectMapEntries(id, map, words);
        return words;
    }

    QString textMap(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        writeFile(path, content);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        sim = std::make_unique<DefectPixelSim>();
        QVERIFY(!DefectPixelSim::addModel(kBigR4, "HX-25M-R4REG.xml").isEmpty());
        QVERIFY(!DefectPixelSim::addModel(kNoRevision, "HR120-C-NR.xml").isEmpty());
        QVERIFY(!DefectPixelSim::addModel(kMap1Only, "HR120-C-DP1.xml").isEmpty());
        QVERIFY(!DefectPixelSim::addModel(kMapOf20000, "HR120-C-20K.xml").isEmpty());
    }

    void init()
    {
        t = std::make_unique<PanelUnderTest<RVKDefectPixelCorrection>>(*sim);
    }

    void cleanup() { t.reset(); }

    void cleanupTestCase() { sim.reset(); }

    void bindsAColourCameraInRegisterMode()
    {
        QVERIFY(t->bind(kHR120C));
        QVERIFY(t->panel->isRegisterMode());
        QCOMPARE(t->panel->mapRevision(), 3u);
        QCOMPARE(t->selector()->count(), 3);
        QCOMPARE(t->selector()->itemText(0), QString("FactoryMap"));
        QVERIFY(!t->selector()->itemData(0, RVKDefectPixelCorrection::kChunkIdRole).isValid());
        // Colour: the bright tab is not offered, and only a dark mean makes a map.
        QVERIFY(!t->w<QTabWidget>("tabWidget")->isTabVisible(1));
        QCOMPARE(t->button("btnGenerateMap")->toolTip(),
                 QString("Generate map from the resulting dark mean images."));
        QVERIFY(!t->button("btnGenerateMap")->isEnabled());
        QVERIFY(t->button("btnDownloadMapToFile")->isEnabled());
        QVERIFY(t->button("btnUploadLocalMap")->isEnabled());
        QVERIFY(!t->button("btnUploadMapToCam")->isEnabled());
        QVERIFY(!t->button("btnSaveMapToFile")->isEnabled());
    }

    void bindsTheTestModelsByWhatTheyOffer()
    {
        // Revision 4 first: the camera without a revision feature then works with revision 3.
        QVERIFY(t->bind(kBigR4));
        QCOMPARE(t->panel->mapRevision(), 4u);
        QVERIFY(t->w<QTabWidget>("tabWidget")->isTabVisible(1));

        // Bound again without a reset: the first camera is released first.
        QVERIFY(t->bind(kNoRevision));
        QVERIFY(operations(kBigR4).contains("Close"));
        QCOMPARE(t->panel->mapRevision(), 3u);
        QCOMPARE(t->selector()->count(), 2);
        // The colour filter cannot be read; a Bayer pixel format makes it a colour camera.
        QVERIFY(!t->w<QTabWidget>("tabWidget")->isTabVisible(1));

        // "DefPixMap1" without "DefPixMap0": the maps are the register maps.
        t->panel->Reset();
        QVERIFY(t->bind(kMap1Only));
        QVERIFY(t->panel->isRegisterMode());
        QCOMPARE(t->selector()->itemText(1), QString("UserMap1"));
        QVERIFY(t->w<QTabWidget>("tabWidget")->isTabVisible(1));
    }

    void blockUploadOfRevision3InLittleEndian()
    {
        QVERIFY(t->bind(kHR120C));
        generateFromDark();
        QVERIFY(t->selectMap("UserMap2"));
        QVERIFY(t->button("btnUploadMapToCam")->isEnabled());
        t->button("btnUploadMapToCam")->click();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("Upload Defect Pixel Map|The uploaded map would overwrite the selected "
                         "map 'UserMap2'.\nStart upload?"));
        QCOMPARE(t->lines.last(), QString("Upload Map  succeeded."));
        // Row-major, 16/16 words, types not packed; the correction switched on.
        const std::vector<uint32_t> expected = {word16(5, 7), word16(30, 10), word16(31, 10),
                                                word16(63, 47)};
        QCOMPARE(mapWords(kHR120C, 2), expected);
        uint32_t control = 0;
        QVERIFY(KstSim::ReadRegisterValue(kHR120C, kControl, control));
        QCOMPARE(control & 1u, 1u);
        std::vector<uint8_t> raw;
        QVERIFY(KstSim::ReadCameraMemory(kHR120C, kEntries, 4, raw));
        QCOMPARE(raw, (std::vector<uint8_t>{5, 0, 7, 0}));
        // A refused question uploads nothing.
        KstSim::ClearOperationLog(kHR120C);
        t->dialogs->answers.enqueue(QMessageBox::No);
        t->button("btnUploadMapToCam")->click();
        QVERIFY(operations(kHR120C, "WriteMemory").isEmpty());
    }

    void blockUploadOfRevision4ClassifiesAndReversesBytes()
    {
        QVERIFY(t->bind(kBigR4));
        generateFromDark();
        const t_defpix* list = t->panel->defectList();
        QCOMPARE(list[0].type, 111u); // isolated
        QCOMPARE(list[1].type, 112u); // left of a pair
        QCOMPARE(list[2].type, 112u); // right of a pair
        QVERIFY(t->selectMap("UserMap1"));
        t->button("btnUploadMapToCam")->click();
        QCOMPARE(t->lines.last(), QString("Upload Map  succeeded."));
        // The camera unpacked the typed words (0xB001C005 for (5, 7, 111)) into its entries,
        // which read back as x and y of 16 bits each, in its byte order.
        const std::vector<uint32_t> expected = {word16(5, 7), word16(30, 10), word16(31, 10),
                                                word16(63, 47)};
        QCOMPARE(mapWords(kBigR4, 1), expected);
        std::vector<uint8_t> raw;
        QVERIFY(KstSim::ReadCameraMemory(kBigR4, kEntries, 4, raw));
        QCOMPARE(raw, (std::vector<uint8_t>{0x00, 0x07, 0x00, 0x05}));
    }

    void blockUploadAndDownloadRoundTrip_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::newRow("revision 3, little-endian") << QString(kHR120C);
        QTest::newRow("revision 4, big-endian") << QString(kBigR4);
        QTest::newRow("no revision") << QString(kNoRevision);
        QTest::newRow("two maps") << QString(kMap1Only);
    }

    void blockUploadAndDownloadRoundTrip()
    {
        QFETCH(QString, camera);
        const std::string id = camera.toStdString();
        QVERIFY(t->bind(id.c_str()));
        generateFromDark();
        QVERIFY(t->selectMap("UserMap1"));
        t->button("btnUploadMapToCam")->click();
        QCOMPARE(t->lines.last(), QString("Upload Map  succeeded."));
        const QString path = dir.filePath("roundtrip-" + camera + ".txt");
        t->dialogs->files.enqueue(path);
        t->button("btnDownloadMapToFile")->click();
        QCOMPARE(t->lines.last(), QString("Download device file  succeeded."));
        QCOMPARE(fileBytes(path), QByteArray("5;7;0\n30;10;0\n31;10;0\n63;47;0\n"));
    }

    // A camera takes a write of one word at the entries as one entry word, so a generated map of
    // one defect goes up as that entry and reads back as it was; two go up as a typed block.
    void typedMapsOfOneAndTwoDefectsRoundTrip_data()
    {
        QTest::addColumn<QVector<QPoint>>("hot");
        QTest::newRow("one defect") << QVector<QPoint>{{30, 45}};
        QTest::newRow("two defects") << QVector<QPoint>{{5, 7}, {30, 45}};
    }

    void typedMapsOfOneAndTwoDefectsRoundTrip()
    {
        QFETCH(QVector<QPoint>, hot);
        QVERIFY(t->bind(kBigR4));
        const QString dark =
            writeIndexedBmp(dir.filePath("few.bmp"), 64, 48,
                            [&hot](int x, int y) { return hot.contains(QPoint(x, y)) ? 60 : 20; });
        t->dialogs->openFiles.enqueue({dark});
        t->button("btnAddDarkImage")->click();
        t->button("btnGenerateMap")->click();
        QCOMPARE(t->panel->defectCountValue(), unsigned(hot.size()));
        QCOMPARE(t->panel->defectList()[0].type, 111u); // classified: isolated
        QVERIFY(t->selectMap("UserMap1"));
        t->button("btnUploadMapToCam")->click();
        QCOMPARE(t->lines.last(), QString("Upload Map  succeeded."));
        QByteArray expected;
        std::vector<uint32_t> words;
        for (const QPoint& p : hot) {
            expected += QByteArray::number(p.x()) + ';' + QByteArray::number(p.y()) + ";0\n";
            words.push_back(word16(uint32_t(p.x()), uint32_t(p.y())));
        }
        QCOMPARE(mapWords(kBigR4, 1), words);
        const QString path = dir.filePath(QString("typed-%1.txt").arg(hot.size()));
        t->dialogs->files.enqueue(path);
        t->button("btnDownloadMapToFile")->click();
        QCOMPARE(t->lines.last(), QString("Download device file  succeeded."));
        QCOMPARE(fileBytes(path), expected);
    }

    void theFactoryMapIsNeverWritten()
    {
        QVERIFY(t->bind(kHR120C));
        QVERIFY(KstSim::SetDefectMapEntries(kHR120C, 0, {word16(1, 1), word16(2, 2)}));
        generateFromDark();
        QVERIFY(t->selectMap("FactoryMap"));
        t->button("btnUploadMapToCam")->click();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("Upload Defect Pixel Map|Upload failed: upload to factory map is "
                         "protected!"));
        QVERIFY(t->lines.contains("Upload Defect Pixel Map: upload to factory map is protected!"));
        QCOMPARE(t->lines.last(), QString("Upload Map  failed."));
        QCOMPARE(mapWords(kHR120C, 0), (std::vector<uint32_t>{word16(1, 1), word16(2, 2)}));
    }

    void aStreamingCameraTakesNoUpload()
    {
        QVERIFY(t->bind(kHR120C));
        generateFromDark();
        QVERIFY(KstSim::SetFeatureValue(kHR120C, "TLParamsLocked", "1"));
        KstSim::ClearOperationLog(kHR120C);
        t->button("btnUploadMapToCam")->click();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("Upload Map|Stop streaming before uploading map to camera."));
        QVERIFY(operations(kHR120C, "WriteMemory").isEmpty());
        QVERIFY(KstSim::SetFeatureValue(kHR120C, "TLParamsLocked", "0"));
    }

    void downloadSkipsEmptyWordsAndSavesATextMap()
    {
        QVERIFY(t->bind(kHR120C));
        QVERIFY(KstSim::SetDefectMapEntries(kHR120C, 1,
                                            {word16(5, 7), 0xFFFFFFFFu, word16(30, 10)}));
        QVERIFY(t->selectMap("UserMap1"));
        t->dialogs->files.enqueue(dir.filePath("downloaded"));
        t->button("btnDownloadMapToFile")->click();
        QCOMPARE(t->lines.last(), QString("Download device file  succeeded."));
        QCOMPARE(fileBytes(dir.filePath("downloaded.txt")), QByteArray("5;7;0\n30;10;0\n"));

        // A cancelled save dialog is no failure.
        t->button("btnDownloadMapToFile")->click();
        QCOMPARE(t->lines.last(), QString("Download device file  succeeded."));
    }

    void downloadRefusesAMapLargerThanTheMaximum()
    {
        QVERIFY(t->bind(kHR120C));
        KstSim::InjectRegisterValue(kHR120C, kCount, 100000);
        t->dialogs->files.enqueue(dir.filePath("never.txt"));
        t->button("btnDownloadMapToFile")->click();
        QCOMPARE(t->dialogs->messages.last(),
                 QString("Download Map From Camera|Download failed: invalid map size!"));
        QCOMPARE(t->lines.last(), QString("Download device file  failed."));
        QVERIFY(!t->dialogs->captions.contains("Export Map"));
        QVERIFY(!QFile::exists(dir.filePath("never.txt")));
    }

    // A map larger than the list a fresh panel starts with comes down whole: the camera's map
    // size is read before the download.
    void aFreshPanelDownloadsAMapOfMoreThanItsStartSize()
    {
        QVERIFY(t->bind(kMapOf20000));
        std::vector<uint32_t> words;
        QByteArray expected;
        for (uint32_t i = 0; i < 15000; ++i) {
            words.push_back(word16(i % 200, i / 200));
            expected += QByteArray::number(i % 200) + ';' + QByteArray::number(i / 200) + ";0\n";
        }
        QVERIFY(KstSim::SetDefectMapEntries(kMapOf20000, 1, words));
        QVERIFY(t->selectMap("UserMap1"));
        t->dialogs->files.enqueue(dir.filePath("large.txt"));
        t->button("btnDownloadMapToFile")->click();
        QCOMPARE(t->lines.last(), QString("Download device file  succeeded."));
        QVERIFY(t->dialogs->messages.isEmpty());
        QCOMPARE(fileBytes(dir.filePath("large.txt")), expected);
    }

    // A downloaded map, or a generated one, saved where no file can be written: the box and the
    // line give the line of the failure, the target and the reason; the target stays as it was.
    void aMapSavedWhereNoFileCanBeWrittenSaysWhy_data()
    {
        UnwritableTarget::addRows();
    }

    void aMapSavedWhereNoFileCanBeWrittenSaysWhy()
    {
        QFETCH(QString, target);
        QVERIFY(t->bind(kHR120C));
        QVERIFY(KstSim::SetDefectMapEntries(kHR120C, 1, {word16(5, 7), word16(30, 10)}));
        QVERIFY(t->selectMap("UserMap1"));
        {
            UnwritableTarget local(target, "map.txt");
            if (!local.made)
                QSKIP("this system makes no such target here");
            t->dialogs->files.enqueue(local.path);
            t->button("btnDownloadMapToFile")->click();
            const QString text = "Download device file  failed. " + local.reason();
            QVERIFY(!t->dialogs->messages.isEmpty());
            QCOMPARE(t->dialogs->messages.last(), "Download Map From Camera|" + text);
            QCOMPARE(t->lines.last(), text);
            QVERIFY(local.kept());
        }
        generateFromDark();
        expectSaveRefusedBy(*t, target, "map.txt");
    }

    void localTextMapGoesUpEntryByEntry()
    {
        QVERIFY(t->bind(kHR120C));
        QVERIFY(t->selectMap("UserMap1"));
        t->dialogs->files.enqueue(textMap("local.txt", "12;34;101\n# comment\n\n  5;6;0  \n1;2\n"
                                                    "1;2;3;4\na;b;c\n7;8;x\n"));
        t->button("btnUploadLocalMap")->click();
        QCOMPARE(t->dialogs->messages.first(),
                 QString("Upload Local Map|The uploaded map would overwrite the selected map "
                         "'UserMap1'.\nDo you want to proceed?"));
        QCOMPARE(t->lines.last(), QString("Upload Local Map  succeeded."));
        QCOMPARE(mapWords(kHR120C, 1), (std::vector<uint32_t>{word16(12, 34), word16(5, 6)}));
        // One register write per entry, each at its own address.
        QCOMPARE(operations(kHR120C, "WriteMemory 0x1002500").size(), 2);
    }

    void aHostileTextMapIsReadSafely()
    {
        // No sensor told: only the entry word bounds the positions.
        QVERIFY(t->bind(kHR120C, QSize()));
        QVERIFY(t->selectMap("UserMap1"));
        // Values beyond 16 bits are left out (and counted), never packed into the neighbouring
        // field; lines that are no three unsigned numbers are skipped, the rest still read.
        t->dialogs->files.enqueue(textMap("hostile.txt", "70000;1;0\n-5;1;0\n4294967296;2;0\n"
                                                         "3;4294967295;0\n1;2;3\n;;\n9;9;9;9\n"
                                                         "7;8;0\n"));
        t->button("btnUploadLocalMap")->click();
        const QString leftOut("Upload Local Map: only 2 of the map's 4 defect pixels were uploaded.");
        QCOMPARE(t->dialogs->messages.last(), "Upload Local Map|" + leftOut);
        QCOMPARE(t->lines.last(), leftOut);
        QVERIFY(t->lines.contains(notFittingMessage(2)));
        QCOMPARE(mapWords(kHR120C, 1), (std::vector<uint32_t>{word16(1, 2), word16(7, 8)}));
    }

    // Positions off the camera's 4096 x 3000 sensor never reach the camera, and the line says how
    // many were left out; a map with none on it is refused and leaves the camera's map as it was.
    void positionsOffTheSensorAreLeftOut_data()
    {
        QTest::addColumn<QByteArray>("offSensor");
        QTest::addColumn<int>("leftOut");
        QTest::addColumn<bool>("withOnSensor");
        QTest::newRow("x at the width") << QByteArray("4096;10;0\n") << 1 << true;
        QTest::newRow("x beyond the width") << QByteArray("5000;11;0\n") << 1 << true;
        QTest::newRow("x at the entry word's limit") << QByteArray("65535;12;0\n") << 1 << true;
        QTest::newRow("y at the height") << QByteArray("30;3000;0\n") << 1 << true;
        QTest::newRow("y beyond the height") << QByteArray("31;4000;0\n") << 1 << true;
        const QByteArray all("4096;10;0\n5000;11;0\n65535;12;0\n30;3000;0\n31;4000;0\n");
        // A position repeated counts once.
        QTest::newRow("all of them, one repeated") << all + "5000;11;7\n" << 5 << true;
        QTest::newRow("none on the sensor") << all << 5 << false;
    }

    void positionsOffTheSensorAreLeftOut()
    {
        QFETCH(QByteArray, offSensor);
        QFETCH(int, leftOut);
        QFETCH(bool, withOnSensor);
        QVERIFY(t->bind(kHR120C, QSize(4096, 3000)));
        QVERIFY(t->selectMap("UserMap2"));
        QVERIFY(KstSim::SetDefectMapEntries(kHR120C, 2, {word16(9, 9)}));
        KstSim::ClearOperationLog(kHR120C);
        const QByteArray onSensor("4095;2999;0\n");
        t->dialogs->files.enqueue(
            textMap("offsensor.txt", withOnSensor ? onSensor + offSensor + "7;8;0\n" : offSensor));
        t->button("btnUploadLocalMap")->click();
        const QString outside =
            QString(" Left out as outside the sensor's 4096 x 3000 pixels: %1.").arg(leftOut);
        if (withOnSensor) {
            const QString line = QString("Upload Local Map: only 2 of the map's %1 defect pixels "
                                         "were uploaded.")
                                     .arg(leftOut + 2)
                + outside;
            QCOMPARE(t->lines.last(), line);
            QCOMPARE(t->dialogs->messages.last(), "Upload Local Map|" + line);
            QCOMPARE(mapWords(kHR120C, 2),
                     (std::vector<uint32_t>{word16(4095, 2999), word16(7, 8)}));
        } else {
            const QString line =
                QString("Upload Local Map: none of the map's %1 defect pixels was uploaded.")
                    .arg(leftOut)
                + outside;
            QCOMPARE(t->lines.last(), line);
            QCOMPARE(t->dialogs->messages.last(), "Upload Local Map|" + line);
            QVERIFY(operations(kHR120C, "WriteMemory").isEmpty());
            QCOMPARE(mapWords(kHR120C, 2), (std::vector<uint32_t>{word16(9, 9)}));
        }
        QVERIFY2(!t->lines.join('\n').contains("succeeded"), qPrintable(t->lines.join('\n')));
    }

    // (65535, 65535) fits the entry word's 16-bit fields, but its word is the one that marks no
    // entry: on a camera that does not tell its sensor it is left out and counted as not
    // uploaded, so that the line, the camera's entry count and a download agree, on the entry
    // path and on the block path it falls back to.
    void aPositionWhoseWordMarksNoEntryIsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<bool>("entryWriteFails");
        QTest::addColumn<int>("inMap");
        QTest::addColumn<int>("notFitting");
        QTest::addColumn<QByteArray>("downloaded");
        const QByteArray noEntry("65535;65535;0\n");
        const QByteArray outOfRange("70000;1;0\n1;70000;0\n65536;65535;0\n65535;4294967295;0\n");
        for (const char* id : {kHR120C, kMapOf20000, kMap1Only, kNoRevision}) {
            const QByteArray name(id);
            QTest::newRow(name + ", alone") << name << noEntry << false << 1 << 1 << QByteArray();
            QTest::newRow(name + ", with 5;5;0")
                << name << noEntry + "5;5;0\n" << false << 2 << 1 << QByteArray("5;5;0\n");
            QTest::newRow(name + ", between two")
                << name << "5;5;0\n" + noEntry + "6;6;0\n" << false << 3 << 1
                << QByteArray("5;5;0\n6;6;0\n");
            QTest::newRow(name + ", with positions out of range")
                << name << noEntry + "5;5;0\n" + outOfRange << false << 6 << 5
                << QByteArray("5;5;0\n");
            QTest::newRow(name + ", block path")
                << name << "5;5;0\n" + noEntry + "6;6;0\n" << true << 3 << 1
                << QByteArray("5;5;0\n6;6;0\n");
        }
    }

    void aPositionWhoseWordMarksNoEntryIsLeftOut()
    {
        QFETCH(QByteArray, id);
        QFETCH(QByteArray, map);
        QFETCH(bool, entryWriteFails);
        QFETCH(int, inMap);
        QFETCH(int, notFitting);
        QFETCH(QByteArray, downloaded);
        QVERIFY(t->bind(id.constData(), QSize()));
        QVERIFY(t->selectMap("UserMap1"));
        QVERIFY(KstSim::SetDefectMapEntries(id.constData(), 1, {word16(9, 9)}));
        t->dialogs->files.enqueue(textMap("noentry.txt", map));
        // Maximum, selected map, clear, maximum and the first entry go through; the second
        // entry written fails.
        if (entryWriteFails)
            KstSim::InjectCallFault(id.constData(), KstSim::Call::Memory, KstErrorOther,
                                    KstSim::Once, 5);
        t->button("btnUploadLocalMap")->click();
        const int uploaded = downloaded.count('\n');
        const QString line =
            QString("Upload Local Map: only %1 of the map's %2 defect pixels were uploaded.")
                .arg(uploaded)
                .arg(inMap);
        QCOMPARE(t->lines.last(), line);
        QCOMPARE(t->dialogs->messages.last(), "Upload Local Map|" + line);
        QVERIFY(t->lines.contains(notFittingMessage(unsigned(notFitting))));
        uint32_t count = 0;
        QVERIFY(KstSim::ReadRegisterValue(id.constData(), kCount, count));
        QCOMPARE(count, uint32_t(uploaded));

        static int downloads = 0;
        const QString path = dir.filePath(QString("noentry-%1.txt").arg(++downloads));
        t->dialogs->files.enqueue(path);
        t->button("btnDownloadMapToFile")->click();
        QCOMPARE(t->lines.last(), QString("Download device file  succeeded."));
        QCOMPARE(fileBytes(path), downloaded);
    }

    void aFailedEntryWriteFallsBackToTheBlockUpload()
    {
        QVERIFY(t->bind(kHR120C));
        QVERIFY(t->selectMap("UserMap1"));
        t->dialogs->files.enqueue(textMap("fallback.txt", "12;34;101\n5;6;0\n7;8;2147483648\n"));
        // Maximum, selected map, clear, maximum and the first entry go through; the second entry
        // fails.
        KstSim::InjectCallFault(kHR120C, KstSim::Call::Memory, KstErrorOther, KstSim::Once, 5);
        t->button("btnUploadLocalMap")->click();
        // The block path of revision 3 takes only entries of type below 4 (2^31 is no negative
        // type), and says so.
        QCOMPARE(t->lines.last(),
                 QString("Upload Local Map: only 1 of the map's 3 defect pixels were uploaded."));
        QCOMPARE(mapWords(kHR120C, 1), (std::vector<uint32_t>{word16(5, 6)}));
        QVERIFY(operations(kHR120C).contains("WriteMemory 0x10025000 4"));
    }

    // More positions than a map that takes 2048: the first 2048 go up, and every upload says
    // what was left out instead of a success, counting each position of the map once.
    void aMapLargerThanTheCameraTakesSaysWhatWasLeftOut_data()
    {
        QTest::addColumn<int>("uploads");
        QTest::addColumn<bool>("limitUnreadFirst");
        QTest::addColumn<uint32_t>("positions");
        QTest::addColumn<uint32_t>("lines");
        QTest::newRow("first upload") << 1 << false << 3000u << 3000u;
        QTest::newRow("the same map again") << 2 << false << 3000u << 3000u;
        QTest::newRow("limit unread before loading") << 1 << true << 3000u << 3000u;
        QTest::newRow("positions past the limit repeated") << 1 << false << 2100u << 2568u;
    }

    void aMapLargerThanTheCameraTakesSaysWhatWasLeftOut()
    {
        QFETCH(int, uploads);
        QFETCH(bool, limitUnreadFirst);
        QFETCH(uint32_t, positions);
        QFETCH(uint32_t, lines);
        QVERIFY(t->bind(kHR120C));
        QVERIFY(t->selectMap("UserMap1"));
        QByteArray text;
        std::vector<uint32_t> first2048;
        for (uint32_t i = 0; i < lines; ++i) {
            // Past the map's positions, the lines repeat those beyond the camera's 2048.
            const uint32_t p = i < positions ? i : 2048 + (i - positions) % (positions - 2048);
            text += QByteArray::number(p % 64) + ';' + QByteArray::number(p / 64) + ";0\n";
            if (i < 2048)
                first2048.push_back(word16(p % 64, p / 64));
        }
        const QString path = textMap("large.txt", text);
        const QString leftOut(QString("Upload Local Map: only 2048 of the map's %1 defect pixels "
                                      "were uploaded. The camera's map takes 2048.")
                                  .arg(positions));
        for (int upload = 0; upload < uploads; ++upload) {
            t->dialogs->messages.clear();
            t->lines.clear();
            if (limitUnreadFirst)
                KstSim::InjectCallFault(kHR120C, KstSim::Call::Memory, KstErrorOther,
                                        KstSim::Once, 0);
            t->dialogs->files.enqueue(path);
            t->button("btnUploadLocalMap")->click();
            QCOMPARE(t->dialogs->messages.last(), "Upload Local Map|" + leftOut);
            QCOMPARE(t->lines.last(), leftOut);
            QVERIFY2(!t->lines.join('\n').contains("succeeded"), qPrintable(t->lines.join('\n')));
            QCOMPARE(mapWords(kHR120C, 1), first2048);
        }
    }

    void aRefusedMapSelectionStopsTheTransfer()
    {
        QVERIFY(t->bind(kHR120C));
        QVERIFY(KstSim::SetDefectMapEntries(kHR120C, 1, {word16(9, 9)}));
        QVERIFY(t->selectMap("UserMap1"));
        KstSim::InjectFeatureFault(kHR120C, "DefectPixelCorrection_MapSelect",
                                   KstSim::FeatureFault::Set, KstErrorOther, KstSim::Persistent);
        KstSim::ClearOperationLog(kHR120C);
        t->dialogs->files.enqueue(textMap("refused.txt", "1;1;0\n"));
        t->button("btnUploadLocalMap")->click();
        QCOMPARE(t->lines.last(),
                 QString("Upload Map: setting DefectPixelCorrection_MapSelect to 'UserMap1' "
                         "failed!"));
        t->dialogs->files.enqueue(dir.filePath("refused-download.txt"));
        t->button("btnDownloadMapToFile")->click();
        QCOMPARE(t->lines.last(),
                 QString("Upload Map: setting DefectPixelCorrection_MapSelect to 'UserMap1' "
                         "failed!"));
        QVERIFY(operations(kHR120C, "WriteMemory").isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("refused-download.txt")));
        QCOMPARE(mapWords(kHR120C, 1), (std::vector<uint32_t>{word16(9, 9)}));
    }

    void aTextMapBeyondTheBoundIsRefusedWithTheBound()
    {
        QVERIFY(t->bind(kHR120C));
        QVERIFY(t->selectMap("UserMap1"));
        QVERIFY(KstSim::SetDefectMapEntries(kHR120C, 1, {word16(9, 9)}));
        KstSim::ClearOperationLog(kHR120C);
        // Sparse: 3 GiB read as an empty map once, which cleared the camera's map.
        const QString path = textMap("huge.txt", "1;1;0\n");
        QVERIFY(QFile::resize(path, qint64(3) << 30));
        t->dialogs->files.enqueue(path);
        t->button("btnUploadLocalMap")->click();
        const QString refusal("Import Map failed: the map file is larger than 256 MiB!");
        QCOMPARE(t->dialogs->messages.last(), "Import Map|" + refusal);
        QVERIFY(t->lines.contains(refusal));
        QCOMPARE(t->lines.last(), QString("Upload Map: loading local map failed!"));
        QVERIFY(operations(kHR120C, "WriteMemory").isEmpty());
        QCOMPARE(mapWords(kHR120C, 1), (std::vector<uint32_t>{word16(9, 9)}));
    }

    void aCancelledImportIsReported()
    {
        QVERIFY(t->bind(kHR120C));
        t->button("btnUploadLocalMap")->click();
        QCOMPARE(t->lines.last(), QString("Upload Map: loading local map failed!"));
    }

    // The camera's map size, not the file, stops the upload: the line names the size, and no
    // file is asked for.
    void aMapSizeThatCannotBeUsedIsNamed_data()
    {
        QTest::addColumn<uint32_t>("mapSize");
        QTest::addColumn<QString>("line");
        QTest::newRow("a map of no entries")
            << 0u << "Upload Map: the camera's map size 0 could not be used!";
        QTest::newRow("a list memory cannot take")
            << 5000000u
            << "Upload Map: the camera's map size 5000000 could not be used (out of memory)!";
    }

    void aMapSizeThatCannotBeUsedIsNamed()
    {
        QFETCH(uint32_t, mapSize);
        QFETCH(QString, line);
        QVERIFY(t->bind(kHR120C));
        QVERIFY(t->selectMap("UserMap1"));
        QVERIFY(KstSim::SetDefectMapEntries(kHR120C, 1, {word16(9, 9)}));
        KstSim::InjectRegisterValue(kHR120C, kMaxEntries, mapSize);
        KstSim::ClearOperationLog(kHR120C);
        t->dialogs->files.enqueue(textMap("unused.txt", "1;1;0\n"));
        {
            // A list of 5,000,000 entries takes 60 MB.
            AllocationFault shortMemory(40000000);
            t->button("btnUploadLocalMap")->click();
        }
        QCOMPARE(t->lines.last(), line);
        QVERIFY(!t->dialogs->captions.contains("Import Map"));
        QVERIFY(operations(kHR120C, "WriteMemory").isEmpty());
        QCOMPARE(mapWords(kHR120C, 1), (std::vector<uint32_t>{word16(9, 9)}));
    }

    void aFailedTextMapSaveKeepsTheOldFile()
    {
        QVERIFY(t->bind(kHR120C));
        generateFromDark();
        // The 30 bytes of the map do not fit.
        expectFailedSaveKeeps(*t, dir.filePath("older.txt"), "1;1;0\n");
    }

    void generatedMapRoundTripsThroughATextFile()
    {
        QVERIFY(t->bind(kHR120C));
        generateFromDark();
        t->dialogs->files.enqueue(dir.filePath("generated.TXT"));
        t->button("btnSaveMapToFile")->click();
        QCOMPARE(fileBytes(dir.filePath("generated.TXT")),
                 QByteArray("5;7;0\n30;10;0\n31;10;0\n63;47;0\n"));
        QCOMPARE(t->lines.last(), QString("Map saved to '%1'.").arg(dir.filePath("generated.TXT")));
        QVERIFY(t->selectMap("UserMap1"));
        t->dialogs->files.enqueue(dir.filePath("generated.TXT"));
        t->button("btnUploadLocalMap")->click();
        QCOMPARE(mapWords(kHR120C, 1), (std::vector<uint32_t>{word16(5, 7), word16(30, 10),
                                                               word16(31, 10), word16(63, 47)}));
        // The folder of the map files is remembered.
        QCOMPARE(RVKSettings::getInstance()
                     ->Get("Directory", "PDCSettingsFileDir", QVariant())
                     .toString(),
                 QFileInfo(dir.filePath("generated.TXT")).absolutePath());
    }
};

QTEST_MAIN(TestDefectPixelRegisterMode)
#include "tst_dppanel_register.moc"
