// The NUC panel on the simulated cameras: set-up in file mode and user-map mode, refusal,
// image sets, generation, transfers with the bytes checked in the camera's storage, and files.
#include "../../WaitBound.h"
#include "AllocationFault.h"
#include "NucTestSupport.h"
#include "../FileSizeLimit.h"
#include "../ForgedImages.h"
#include "../ImageVerdicts.h"
#include "../PeakMemory.h"
#include "../RefusalFiles.h"
#include "../PoolGate.h"
#include "../UnwritableTarget.h"
#include "../../framework/camera/LocalNodes.h"

#include "LogType.h"
#include "RVKPixmapLabel.h"
#include "chunkcontainer.h"
#include "nucmapcontainer.h"
#include "nushadingparams.h"
#include "rvnushadingcorrection.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <algorithm>
#include <map>

#include <sys/stat.h>

namespace {

// Copies the bytes into the vector type the builders return, so the two can be compared directly.
std::vector<unsigned char> toBytes(const QByteArray& data)
{
    return std::vector<unsigned char>(data.begin(), data.end());
}

// True only when the file opened and every byte was written; a short write counts as failure.
bool writeFile(const QString& path, const std::vector<unsigned char>& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()))
        == qint64(bytes.size());
}

// An unreadable file gives an empty array, which then fails the byte comparison instead of
// stopping the test.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A slot's file may be a map of the camera's whole sensor: read once, not copied again.
std::vector<unsigned char> cameraFile(const QString& cameraId, const QString& entry,
                                      const QString& name)
{
    std::vector<uint8_t> bytes;
    // The bool result is ignored: a failed read shows only through what the call leaves in the
    // vector, which starts empty.
    KstSim::ReadCameraFile(plainId(cameraId), entry.toStdString(), name.toStdString(), bytes);
    return bytes;
}

} // namespace

// Drives one RVKNUShadingCorrection panel against the simulated cameras. initTestCase finds a
// file-mode camera and a user-map camera once, and init gives each test a fresh panel with
// scripted dialogs. cleanup destroys the panel before closing the camera it was bound to. Tests
// that make their own cameras tear them down themselves and clear boundId.
class TestNUShadingPanel : public QObject
{
    Q_OBJECT

private:
    // Owns the simulated controller for the whole run and is reset last, in cleanupTestCase.
    std::unique_ptr<SimCameras> sim;
    QString fileCamera;
    QString userCamera;
    // One folder for every image and file of the run. Names such as d1.bmp are reused, so a later
    // test overwrites the files of an earlier one.
    QTemporaryDir dir;
    // What each slot's camera file holds as the camera left the factory, read once.
    std::map<QString, std::vector<unsigned char>> factoryFiles;

    // Recreated in init for every test, so no image set, map or selection carries over.
    std::unique_ptr<RVKNUShadingCorrection> panel;
    // Shared with the scripted dialogs. The panel consumes the queued answers in openFiles, files
    // and folders as it asks, and every box it shows is appended to messages as "caption|text".
    std::shared_ptr<ScriptedDialogs::Log> dialogs;
    // The camera that cleanup must close; empty when the test closed it itself.
    QString boundId;

    // Aborts the whole run with qFatal if the widget is missing, since a renamed object would
    // otherwise be dereferenced as null.
    template <typename T>
    T* w(const char* name)
    {
        T* widget = panel->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // Pushes buttons by object name, so a renamed button stops the run at once through w.
    QPushButton* button(const char* name) { return w<QPushButton>(name); }

    // A camera made for the case; its extended ID, empty when it could not be added.
    QString addCamera(const KstSim::CameraDescription& description)
    {
        // The list is refreshed after the add, and the entry whose plain ID equals the
        // description's id gives the extended ID used to open it.
        if (!KstSim::AddCamera(description))
            return QString();
        for (const KstCPP::CameraPtr& cam : sim->controller->UpdateCamerasList()) {
            const QString extended = sim->controller->GetCameraInfo(cam).value("Extended ID").toString();
            if (plainId(extended) == description.id)
                return extended;
        }
        return QString();
    }

    // Extended ID of a camera of the default set, empty when it is not there.
    QString defaultSetCamera(const std::string& plain)
    {
        // Refreshes the camera list and matches on the plain part of each extended ID.
        for (const KstCPP::CameraPtr& cam : sim->controller->UpdateCamerasList()) {
            const QString extended = sim->controller->GetCameraInfo(cam).value("Extended ID").toString();
            if (plainId(extended) == plain)
                return extended;
        }
        return QString();
    }

    // Opens the camera through the simulator and hands it to Init. boundId is set before Init, so
    // cleanup closes the camera even when Init refuses it.
    bool bind(const QString& id)
    {
        RVCamera* camera = sim->open(id);
        if (!camera)
            return false;
        boundId = id;
        return panel->Init(camera);
    }

    // The camera file that the selected slot of the file-mode or the user-map camera uploads
    // into; the camera is bound with an 8 x 4 sensor and its storage as it left the factory.
    struct SlotFile
    {
        // False when Init refused the camera; the other fields are then left unset.
        bool bound = false;
        QString id;
        QString slot;  // the selector's entry
        QString entry; // the camera file's FileSelector entry and name
        QString name;
        // Points into factoryFiles, which lives as long as the test object, and std::map does not
        // move its elements on insertion, so the pointer stays valid.
        const std::vector<unsigned char>* before = nullptr; // what the camera file held at the start
    };
    SlotFile bindEmptySlot(bool userMaps)
    {
        SlotFile file;
        file.id = userMaps ? userCamera : fileCamera;
        // The storage is erased before binding, so the cached "before" bytes are what erasure
        // leaves.
        KstSim::EraseCameraStorage(plainId(file.id));
        file.bound = bind(file.id);
        if (!file.bound)
            return file;
        setSensorSize(file.id, 8, 4);
        // The first entry of the selector is the slot used. A user-map slot uses the Userfile
        // entry with its own file name; a map-file slot uses the entry named like the slot, with
        // no file name.
        file.slot = w<QComboBox>("cmbShadingMapSelector")->currentText();
        file.entry = userMaps ? QString("Userfile") : file.slot;
        file.name = userMaps ? QString("nuc_usermap0.vx3") : QString();
        // Joins id, entry and name with '|', so slots of different cameras never share a cache
        // entry.
        const QString key = file.id + '|' + file.entry + '|' + file.name;
        // Each slot's file is read only on the first request; later tests reuse the cached bytes.
        if (factoryFiles.count(key) == 0)
            factoryFiles[key] = cameraFile(file.id, file.entry, file.name);
        file.before = &factoryFiles[key];
        return file;
    }

    // Two dark and two bright images of the given size, loaded through the Add buttons.
    void loadSets(int width, int height, bool sixteen = false)
    {
        // The sensor is set first, so all four images pass the size check.
        setSensorSize(boundId, width, height);
        const QString ext = sixteen ? ".png" : ".bmp";
        // Sixteen-bit sets are PNGs whose values are scaled by 64, e.g. 10 becomes 640 and the
        // brightest 199 becomes 12736. Eight-bit sets are BMPs with the values as given.
        const int scale = sixteen ? 64 : 1;
        const QString d1 = writeImage(dir.filePath("d1" + ext), width, height, sixteen,
                                      [=](int x, int y) { return (10 + (x + y) % 5) * scale; });
        const QString d2 = writeImage(dir.filePath("d2" + ext), width, height, sixteen,
                                      [=](int x, int) { return (12 + x % 3) * scale; });
        const QString b1 = writeImage(dir.filePath("b1" + ext), width, height, sixteen,
                                      [=](int x, int y) { return (150 + (x * 7 + y) % 60) * scale; });
        const QString b2 = writeImage(dir.filePath("b2" + ext), width, height, sixteen,
                                      [=](int x, int y) { return (160 + (x + 3 * y) % 40) * scale; });
        // Each Add click consumes one queued list of two paths: first the dark pair, then the
        // bright pair.
        dialogs->openFiles.enqueue({d1, d2});
        button("btnAddDarkImage")->click();
        dialogs->openFiles.enqueue({b1, b2});
        button("btnAddBrightImage")->click();
    }

    // The map words the panel should produce for the images loaded by loadSets.
    std::vector<uint16_t> expectedWords(bool sixteen)
    {
        // Rebuilds the map outside the panel from the files loadSets wrote, so the names and
        // extensions here must match those. The dark parameters are finished with the routine for
        // the set's depth, the bright ones against the dark map buffer, and packBinMap packs both
        // at 8 or 16 bits.
        NUShadingParams dark, bright;
        const QString ext = sixteen ? ".png" : ".bmp";
        QImage darkMean, brightMean;
        for (const char* name : {"d1", "d2"}) {
            QImage image(dir.filePath(name + ext));
            // The mean is seeded from a grey copy of the first image of each set; update is then
            // applied to every image, that first one included.
            if (darkMean.isNull())
                darkMean = image.convertToFormat(sixteen ? QImage::Format_Grayscale16
                                                         : QImage::Format_Grayscale8);
            dark.update(darkMean, image, +1);
        }
        for (const char* name : {"b1", "b2"}) {
            QImage image(dir.filePath(name + ext));
            if (brightMean.isNull())
                brightMean = image.convertToFormat(sixteen ? QImage::Format_Grayscale16
                                                           : QImage::Format_Grayscale8);
            bright.update(brightMean, image, +1);
        }
        if (sixteen)
            dark.makeNUCDark16();
        else
            dark.makeNUCDark();
        bright.makeNUCBright(dark.getMapBuffer());
        // One word per pixel of the bright set.
        std::vector<uint16_t> words(bright.pixelCount());
        packBinMap(dark, bright, sixteen ? 16 : 8, words.data());
        return words;
    }

    void generate()
    {
        // QCOMPARE inside a helper returns only from the helper, so a failed generation is
        // recorded while the calling test goes on.
        button("btnGenerateMap")->click();
        QCOMPARE(dialogs->messages.last(), QString("Generate Map|Generate map successful!"));
    }

    // The finish report arrives through the event loop. The task's state changes a moment before
    // its report is posted; waiting for the future also waits for that posting, so the events
    // processed next include the report however the threads are scheduled.
    void waitForTransfer()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!panel->transferRunning(), WaitBound::kMs);
        panel->transferFuture().waitForFinished();
        QCoreApplication::processEvents();
    }

private slots:
    // Stops the whole run if the default set lacks either kind of camera, since most tests bind
    // one of the two.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        sim = std::make_unique<SimCameras>();
        fileCamera = sim->find(MapStorage::FileMode);
        userCamera = sim->find(MapStorage::UserMaps);
        QVERIFY2(!fileCamera.isEmpty(), "the default set has a camera with ShadingMap files");
        QVERIFY2(!userCamera.isEmpty(), "the default set has a camera with NUC user maps");
    }

    void init()
    {
        // Faults injected by a previous test are cleared before the fresh panel is built.
        KstSim::ClearFaults();
        panel = std::make_unique<RVKNUShadingCorrection>();
        dialogs = std::make_shared<ScriptedDialogs::Log>();
        panel->setDialogs(std::make_unique<ScriptedDialogs>(dialogs));
        boundId.clear();
    }

    void cleanup()
    {
        panel.reset(); // resets: deletes a camera still held
        // A test that closed its own camera clears boundId, so it is not closed twice.
        if (!boundId.isEmpty())
            sim->close(boundId);
        KstSim::ClearFaults();
    }

    void cleanupTestCase()
    {
        sim.reset();
        // The downloads wrote at devices of their own only.
        QCOMPARE(LocalNodes::type("/dev/null"), mode_t(S_IFCHR));
    }

    void aFreshPanelHoldsNoCamera()
    {
        // Before Init the map buttons are off, while the local upload and the download buttons are
        // on.
        QVERIFY(!button("btnDeleteDarkImage")->isEnabled());
        QVERIFY(!button("btnDeleteBrightImage")->isEnabled());
        QVERIFY(!button("btnUploadMapToCam")->isEnabled());
        QVERIFY(!button("btnSaveMapToFile")->isEnabled());
        QVERIFY(button("btnUploadLocalMap")->isEnabled());
        QVERIFY(button("btnDownloadMapToFile")->isEnabled());
        QCOMPARE(w<QComboBox>("cmbShadingMapSelector")->count(), 0);
        QCOMPARE(w<QComboBox>("cmbShadingMapSelector")->currentText(), QString());
        QCOMPARE(w<QTabWidget>("tabWidget")->currentIndex(), 0);
        // The texts are compared exactly, the double space included.
        QCOMPARE(button("btnUploadMapToCam")->text(), QString("Upload Generated  Map To Camera"));
        QCOMPARE(button("btnSaveMapToFile")->text(), QString("Save Generated  Map To File"));
        QVERIFY(!panel->Init(nullptr));
    }

    void initInFileModeListsTheShadingMapSlots()
    {
        RVCamera* camera = sim->open(fileCamera);
        QVERIFY(camera);
        boundId = fileCamera;
        // Built before Init: the camera name, a line with the firmware info, and a trailing
        // newline.
        const QString label = camera->GetCameraName() + "\nFirmware: "
            + camera->GetCameraManufacturerInfo() + "\n";
        QVERIFY(panel->Init(camera));
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        QVERIFY(selector->count() > 0);
        QCOMPARE(selector->itemText(0), QString("ShadingMap0"));
        // Entries whose chunk id is not a NUC map id are not offered.
        QCOMPARE(selector->findText("ShadingMap3"), -1);
        for (int i = 0; i < selector->count(); ++i) {
            QVERIFY(selector->itemText(i).startsWith("ShadingMap"));
            // Every entry carries its chunk id under kChunkIdRole, and each one is a NUC map id.
            QVERIFY(isNucMapChunkId(selector->itemData(i, RVKNUShadingCorrection::kChunkIdRole).toUInt()));
        }
        QCOMPARE(w<QLabel>("lblCameraName")->text(), label);
        // The edits start at the defaults 1.1 and 16, the same values that bad text falls back to
        // in targetTextsFallBackToTheirDefaults.
        QCOMPARE(w<QLineEdit>("TargetGainEdit")->text(), QString("1.1"));
        QCOMPARE(w<QLineEdit>("TargetOffsetEdit")->text(), QString("16"));
        QVERIFY(!button("btnUploadMapToCam")->isEnabled());
        QVERIFY(!button("btnSaveMapToFile")->isEnabled());
        // The local upload button follows the current slot's write refusal, kept per entry under
        // kWriteRefusedRole.
        const bool writeRefused = selector->currentData(RVKNUShadingCorrection::kWriteRefusedRole).toBool();
        QCOMPARE(button("btnUploadLocalMap")->isEnabled(), !writeRefused);

        // Close Camera empties the label before it asks for the close.
        QString labelAtRequest = "no request";
        // The lambda reads the label when the signal fires. If the signal never came, the text
        // would stay "no request" and the compare would fail.
        connect(panel.get(), &RVKNUShadingCorrection::cameraCloseRequested, this,
                [&] { labelAtRequest = w<QLabel>("lblCameraName")->text(); });
        button("btnCloseCamera")->click();
        QCOMPARE(labelAtRequest, QString());
    }

    void initInUserMapModeListsTheUserMaps()
    {
        QVERIFY(bind(userCamera));
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        QVERIFY(selector->count() > 0);
        for (int i = 0; i < selector->count(); ++i) {
            // Each entry names a user map, and its row N gives the camera file nuc_usermapN.vx3
            // under kFileNameRole.
            QVERIFY(selector->itemText(i).contains("NucUserMap"));
            QCOMPARE(selector->itemData(i, RVKNUShadingCorrection::kFileNameRole).toString(),
                     QString("nuc_usermap%1.vx3").arg(i));
        }
        // isVisibleTo is used because the panel itself is never shown here.
        QVERIFY(w<QWidget>("targetUserMapFileWidget")->isVisibleTo(panel.get()));
        QVERIFY(button("btnUploadLocalMap")->isEnabled());
        QVERIFY(button("btnDownloadMapToFile")->isEnabled());
    }

    void aCameraWithoutMapSlotsIsRefused()
    {
        const QString other = sim->find(MapStorage::None);
        if (other.isEmpty())
            QSKIP("the default set has no camera without NUC map slots");
        // The refusal leaves the selector with no entries.
        QVERIFY(!bind(other));
        QCOMPARE(w<QComboBox>("cmbShadingMapSelector")->count(), 0);
    }

    // Cameras made for the case: which file entries and user maps become map slots, with
    // their roles, in the camera's order.
    void mapSlotsFollowTheCamerasEntries_data()
    {
        // The XML placed inside FileAccess of the made camera model.
        QTest::addColumn<QString>("files");      // FileAccess content of the model
        QTest::addColumn<QString>("nucControl"); // NucControl entries, empty for none
        QTest::addColumn<bool>("accepted");
        // Each slot is written as text|chunk id|file name|refusals, with the chunk id in lowercase
        // hex and empty when the role holds nothing.
        QTest::addColumn<QStringList>("mapSlots"); // text|chunk id|file name|refusals
        // ShadingMap1 has no chunkId yet lists 0x2001, so that is the id an entry without one
        // takes. 0x2002 and 0 drop their entries; modes "Read" gives nowrite and "Write" gives
        // noread.
        QTest::newRow("chunk ids")
            << R"(<File entry="ShadingMap0" chunkId="0x2004"/><File entry="ShadingMap1"/>
                  <File entry="ShadingMap2" chunkId="0x2002"/><File entry="ShadingMap3" chunkId="0"/>
                  <File entry="ShadingMap4" chunkId="0x980" modes="Read"/>
                  <File entry="ShadingMap5" chunkId="0x2000" modes="Write"/>)"
            << "" << true
            << QStringList{"ShadingMap0|0x2004||", "ShadingMap1|0x2001||",
                           "ShadingMap4|0x980||nowrite", "ShadingMap5|0x2000||noread"};
        // Without ShadingMap0 the camera is refused, although its other entries carry a valid id.
        QTest::newRow("no ShadingMap0")
            << R"(<File entry="ShadingMap1" chunkId="0x2001"/><File entry="ShadingMap2" chunkId="0x2001"/>)"
            << "" << false << QStringList{};
        // Off and NucFactoryMap make no slot. NucUserMapN become slots with their file names,
        // after the file entries.
        QTest::newRow("both kinds")
            << R"(<File entry="ShadingMap0" chunkId="0x2001"/><File entry="Userfile" list="true"/>)"
            << "Off,NucFactoryMap,NucUserMap0,NucUserMap1" << true
            << QStringList{"ShadingMap0|0x2001||", "NucUserMap0||nuc_usermap0.vx3|",
                           "NucUserMap1||nuc_usermap1.vx3|"};
    }

    void mapSlotsFollowTheCamerasEntries()
    {
        QFETCH(QString, files);
        QFETCH(QString, nucControl);
        QFETCH(bool, accepted);
        QFETCH(QStringList, mapSlots);
        // Counts across rows, so each made camera has its own id and never collides with one the
        // simulator still knows.
        static int cameras = 0;
        KstSim::CameraDescription description;
        description.id = "DEV_NUCSLOTS_" + std::to_string(++cameras);
        // The second argument adds a NucControl element only when the row lists entries.
        description.modelXml = QString(R"(<CameraModel vendor="Halvard Imaging" model="HX-10M" transport="GEV">
            <FileAccess filename="true">%1</FileAccess>%2</CameraModel>)")
                            .arg(files, nucControl.isEmpty() ? QString()
                                 : QString(R"(<NucControl entries="%1"/>)").arg(nucControl))
                            .toStdString();
        const QString id = addCamera(description);
        QVERIFY(!id.isEmpty());
        const bool result = bind(id);
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        QStringList found;
        // The roles are read back before Reset empties the selector.
        for (int i = 0; i < selector->count(); ++i) {
            const QVariant chunk = selector->itemData(i, RVKNUShadingCorrection::kChunkIdRole);
            found << selector->itemText(i) + "|"
                    + (chunk.isValid() ? "0x" + QString::number(chunk.toUInt(), 16) : QString())
                    + "|" + selector->itemData(i, RVKNUShadingCorrection::kFileNameRole).toString()
                    + "|"
                    + (selector->itemData(i, RVKNUShadingCorrection::kReadRefusedRole).toBool()
                           ? "noread" : "")
                    + (selector->itemData(i, RVKNUShadingCorrection::kWriteRefusedRole).toBool()
                           ? "nowrite" : "");
        }
        // Teardown runs before the compares, because a failed QCOMPARE returns at once and would
        // leave the made camera behind.
        panel->Reset();
        sim->close(id);
        boundId.clear();
        KstSim::RemoveCamera(description.id);
        QCOMPARE(result, accepted);
        QCOMPARE(found, mapSlots);
    }

    void initWithACameraHeldResetsFirst()
    {
        RVCamera* first = sim->open(fileCamera);
        QVERIFY(first);
        QPointer<RVCamera> watchFirst(first);
        // A QPointer tracks the first camera, so its deletion can be observed.
        QVERIFY(panel->Init(first));
        QVERIFY(bind(userCamera));
        // The second bind runs Init again while the first camera is held; the first object must be
        // gone afterwards.
        QVERIFY(watchFirst.isNull()); // the first camera was released, not leaked
        // boundId now names the second camera, so the first one's id is closed here by hand.
        sim->close(fileCamera);
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        for (int i = 0; i < selector->count(); ++i)
            QVERIFY(selector->itemText(i).contains("NucUserMap"));
        // The second camera's transfers are reported like the first one's.
        QTemporaryDir target;
        // User-map downloads ask for a folder, not a file name, so the answer goes into the
        // folders queue.
        dialogs->folders.enqueue(target.path());
        button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(), QString("File Access|Download task has been successfully done."));
    }

    // Eight files for a 6 x 4 sensor: the first is taken, the next six are refused in turn, and
    // the repeat of the first path at the end is skipped without a box.
    void imageRefusals()
    {
        QVERIFY(bind(fileCamera));
        const QString a = writeImage(dir.filePath("r8.bmp"), 6, 4, false, [](int, int) { return 9; });
        const QString wide = writeImage(dir.filePath("rwide.bmp"), 7, 4, false, [](int, int) { return 9; });
        const QString deep = writeImage(dir.filePath("r16.png"), 6, 4, true, [](int, int) { return 900; });
        const QString broken = dir.filePath("broken.bmp");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an image");
        f.close();
        const QString grey8 = dir.filePath("grey8.png"); // read back as Grayscale8
        QImage grey(6, 4, QImage::Format_Grayscale8);
        grey.fill(9);
        QVERIFY(grey.save(grey8));
        // A few bytes whose header claims 16384 x 16384 pixels, and a partly copied file.
        const QString huge = writeImage(dir.filePath("huge.bmp"), 16, 1, false,
                                        [](int, int) { return 9; });
        QVERIFY(claimBmpSize(huge, 16384, 16384));
        const QString cut = writeImage(dir.filePath("cut.bmp"), 6, 4, false,
                                       [](int, int) { return 9; });
        // Eight bytes are cut off, so the truncation line states the size on disk and that size
        // plus 8 from the header.
        QVERIFY(QFile::resize(cut, QFileInfo(cut).size() - 8));
        setSensorSize(boundId, 6, 4);
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        dialogs->openFiles.enqueue({a, wide, deep, broken, grey8, huge, cut, a});
        button("btnAddDarkImage")->click();
        const QString truncated =
            QString("'%1' holds %2 bytes, its header announces %3: the file is truncated.")
                .arg(cut)
                .arg(QFileInfo(cut).size())
                .arg(QFileInfo(cut).size() + 8);
        const QString noFormat =
            "'" + broken + "' is of no image format the assistants read: the image was not added.";
        // One box per refusal, in file order. The 16-bit PNG gets the bare "failed!" box that an
        // image of another depth than the first gets in bothSetsShareTheFirstImagesDepth.
        QCOMPARE(dialogs->messages,
                 QStringList({"Load Image|" + wide + ": incompatible image!",
                              "Load Image|" + deep + ": failed!", "Load Image|" + noFormat,
                              "Load Image|" + grey8 + ": image format not supported!",
                              "Load Image|" + huge + ": incompatible image!",
                              "Load Image|" + truncated}));
        // An image of another size is named in the log with its size and the sensor's.
        const QStringList lines = {sensorSizeLine(wide, QSize(7, 4), QSize(6, 4)), noFormat,
                                   sensorSizeLine(huge, QSize(16384, 16384), QSize(6, 4)),
                                   truncated};
        QCOMPARE(logs.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(logs.at(i).at(0).toString(), lines.at(i));
            // Every logged refusal is of type LogError.
            QCOMPARE(logs.at(i).at(1).value<LogType>(), LogError);
        }
        QCOMPARE(w<QListWidget>("listDarkImagePath")->count(), 1); // the duplicate is skipped
    }

    // The dark and the bright set share one depth, the first image's: an image of another is
    // refused in either set with the box alone, until both sets are empty again.
    void bothSetsShareTheFirstImagesDepth()
    {
        // The colour BMP added first to the dark set fixes the depth for both sets. The palette
        // BMP offered to the bright set is refused with the box only, and the colour image after
        // it is taken.
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 6, 4);
        QImage colourImage(6, 4, QImage::Format_RGB32);
        colourImage.fill(qRgb(40, 40, 40));
        const QString colour = dir.filePath("depth24.bmp"); // a 24-bit BMP
        QVERIFY(colourImage.save(colour));
        const QString palette =
            writeImage(dir.filePath("depth8.bmp"), 6, 4, false, [](int, int) { return 40; });
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        dialogs->openFiles.enqueue({colour});
        button("btnAddDarkImage")->click();
        dialogs->openFiles.enqueue({palette, colour});
        button("btnAddBrightImage")->click();
        const QString failed = "Load Image|" + palette + ": failed!";
        QCOMPARE(dialogs->messages, QStringList({failed}));
        QCOMPARE(logs.size(), 0);
        auto* dark = w<QListWidget>("listDarkImagePath");
        auto* bright = w<QListWidget>("listBrightImagePath");
        QCOMPARE(bright->count(), 1);
        QCOMPARE(bright->item(0)->text(), colour);

        // Emptied, the sets take the depth of the next image added.
        dark->item(0)->setSelected(true);
        button("btnDeleteDarkImage")->click();
        dialogs->openFiles.enqueue({palette});
        button("btnAddDarkImage")->click();
        // The dark set is empty, but the bright set still fixes the depth, so the palette image is
        // refused again.
        QCOMPARE(dark->count(), 0); // the bright set still holds the colour image
        bright->item(0)->setSelected(true);
        button("btnDeleteBrightImage")->click();
        dialogs->openFiles.enqueue({palette});
        // With both sets empty, the palette image sets a new depth and enters.
        button("btnAddDarkImage")->click();
        QCOMPARE(dark->count(), 1);
        QCOMPARE(dialogs->messages, QStringList({failed, failed}));
    }

    // The same picture gets the same verdict in any format: with a transparent colour, or of 16
    // bits a sample in colour, it is refused; palette images without one are added.
    void transparentImagesAreRefusedInAnyFormat()
    {
        // Every refused picture is kept, but of the taken ones only those decoding as Indexed8:
        // the first image taken fixes the depth, and any other would be refused for depth instead.
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 16, 4);
        QStringList files;
        QStringList boxes;
        QStringList taken;
        for (const verdicts::Verdict& verdict : verdicts::verdicts(QSize(16, 4))) {
            // Of the images taken, those of the palette images' depth.
            if (verdict.nuc && QImage::fromData(verdict.bytes).format() != QImage::Format_Indexed8)
                continue;
            const QString path = dir.filePath(verdict.name);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly)
                    && file.write(verdict.bytes) == verdict.bytes.size());
            file.close();
            files << path;
            if (verdict.nuc)
                taken << path;
            else
                boxes << "Load Image|" + path + ": image format not supported!";
        }
        dialogs->openFiles.enqueue(files);
        button("btnAddDarkImage")->click();
        // One "not supported" box per refused picture, in file order; the taken ones show no box.
        QCOMPARE(dialogs->messages, boxes);
        QStringList listed;
        for (int row = 0; row < w<QListWidget>("listDarkImagePath")->count(); ++row)
            listed << w<QListWidget>("listDarkImagePath")->item(row)->text();
        QCOMPARE(listed, taken);
    }

    // A file refused before decoding is named with the reason, in the box and in the log.
    void refusalsSayWhy()
    {
        // Each forged file's line from refusalLine is both the box text after "Load Image|" and
        // the log line, logged as an error. None enters the bright list.
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 16, 4);
        const QList<forged::Refusal> refusals = forged::writeRefusals(QDir(dir.path()), QSize(16, 4));
        QStringList files;
        QStringList boxes;
        for (const forged::Refusal& refusal : refusals) {
            QVERIFY(!refusal.path.isEmpty());
            files << refusal.path;
            boxes << "Load Image|" + forged::refusalLine(refusal);
        }
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        dialogs->openFiles.enqueue(files);
        button("btnAddBrightImage")->click();
        QCOMPARE(dialogs->messages, boxes);
        QCOMPARE(logs.size(), refusals.size());
        for (int i = 0; i < refusals.size(); ++i) {
            QCOMPARE(logs.at(i).at(0).toString(), forged::refusalLine(refusals.at(i)));
            QCOMPARE(logs.at(i).at(1).value<LogType>(), LogError);
        }
        QCOMPARE(w<QListWidget>("listBrightImagePath")->count(), 0);
    }

    // A run-length BMP cut short and a GIF whose codes run on past its frame are refused
    // before they are decoded, each with its line.
    void refusesCutRunsAndRunawayCodes()
    {
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 62, 8);
        const QByteArray runs = forged::runsBmp(8, 8, false);
        const QString cut = dir.filePath("cut_runs.bmp");
        const QString runaway = dir.filePath("runaway.gif");
        // The cut file keeps the first 60 % of a run-length BMP's bytes, so it ends before its
        // end-of-bitmap code.
        for (const auto& file : {qMakePair(cut, runs.left(runs.size() * 6 / 10)),
                                 qMakePair(runaway, forged::runawayGif(62, 8, 1))}) {
            QFile f(file.first);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(file.second) == file.second.size());
        }
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        dialogs->openFiles.enqueue({cut, runaway});
        button("btnAddDarkImage")->click();
        const QStringList lines = {
            "'" + cut + "' ends before its end-of-bitmap code: the file is truncated.",
            "'" + runaway
                + "' holds image data that makes more pixels than its frame: the image was not added."};
        // Both are refused before decoding, one box each, in the order given.
        QCOMPARE(dialogs->messages, QStringList({"Load Image|" + lines.at(0), "Load Image|" + lines.at(1)}));
        QCOMPARE(logs.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QCOMPARE(logs.at(i).at(0).toString(), lines.at(i));
            QCOMPARE(logs.at(i).at(1).value<LogType>(), LogError);
        }
        QCOMPARE(w<QListWidget>("listDarkImagePath")->count(), 0);
    }

    // ImageMagick writes a picture of grey 102 as a 4-bit grey PNG: it is refused as the same
    // picture in an 8-bit grey PNG is, not averaged by the 6 its decoder makes of it; a
    // camera's 8-bit BMP of that grey is averaged by its level.
    void aGreyPngOfFewBitsIsRefusedAsOneOfEight()
    {
        // Both PNGs get the same box. Only the BMP enters the list, and with a single image the
        // mean equals its level, 102, at every pixel.
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 8, 4);
        QStringList files;
        for (const int bits : {4, 8}) {
            files << dir.filePath(QString("grey102_%1bit.png").arg(bits));
            QFile file(files.last());
            const QByteArray bytes = verdicts::greyPng(QSize(8, 4), bits, bits == 4 ? 6 : 102);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        files << writeImage(dir.filePath("grey102.bmp"), 8, 4, false, [](int, int) { return 102; });
        dialogs->openFiles.enqueue(files);
        button("btnAddDarkImage")->click();
        QCOMPARE(dialogs->messages,
                 QStringList({"Load Image|" + files.at(0) + ": image format not supported!",
                              "Load Image|" + files.at(1) + ": image format not supported!"}));
        QCOMPARE(w<QListWidget>("listDarkImagePath")->count(), 1);
        const QImage mean = w<RVKPixmapLabel>("lblMeanImageDark")->getImage();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(int(mean.constScanLine(y)[x]), 102);
    }

    // Pixels that a run-length BMP's codes leave unset count as index 0, on adding and on
    // removing alike: the mean comes back exactly.
    void unsetRunLengthPixelsCountAsZero()
    {
        // With two images the mean is their integer average, (40 + p) / 2, where p is the level
        // the run-length file leaves at that pixel.
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 8, 4);
        const QString plain = writeImage(dir.filePath("plain40.bmp"), 8, 4, false, [](int, int) { return 40; });
        const QString runs = dir.filePath("unset_runs.bmp");
        QFile file(runs);
        const QByteArray bytes = forged::unsetRunsBmp();
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        dialogs->openFiles.enqueue({plain, runs});
        button("btnAddDarkImage")->click();
        auto* list = w<QListWidget>("listDarkImagePath");
        QCOMPARE(list->count(), 2);
        const auto mean = [this](int x, int y) {
            return int(w<RVKPixmapLabel>("lblMeanImageDark")->getImage().constScanLine(y)[x]);
        };
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(mean(x, y), (40 + forged::unsetRunsPixel(x, y)) / 2);

        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        list->item(1)->setSelected(true);
        button("btnDeleteDarkImage")->click();
        QCOMPARE(list->count(), 1);
        // The removed file is unchanged since it was added, so it is subtracted without a rebuild
        // or a warning, and the mean returns to exactly 40.
        QCOMPARE(logs.size(), 0); // not taken for a file changed since
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(mean(x, y), 40);
    }

    void generateAndUploadInFileMode_data()
    {
        // The 16-bit rows load PNGs with values scaled by 64.
        QTest::addColumn<bool>("sixteen");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<uint>("chunk"); // as the camera's FileChunkId says
        // Odd widths with height 9 give an odd pixel count (37 x 9 = 333), so the map ends in a
        // half word. The chunk column is the id the slot's entry carries; the upload must use it,
        // not the id selected at generation.
        QTest::newRow("8-bit, odd width, first slot") << false << 37 << "ShadingMap0" << 0x2001u;
        QTest::newRow("16-bit, odd width, second slot") << true << 33 << "ShadingMap1" << 0x2000u;
    }

    void generateAndUploadInFileMode()
    {
        QFETCH(bool, sixteen);
        QFETCH(int, width);
        QFETCH(QString, entry);
        QFETCH(uint, chunk);
        QVERIFY(bind(fileCamera));
        // Erased after binding, so the compare below sees only this upload.
        KstSim::EraseCameraStorage(plainId(fileCamera));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        loadSets(width, 9, sixteen);
        generate();
        QVERIFY(button("btnUploadMapToCam")->isEnabled());
        QVERIFY(button("btnSaveMapToFile")->isEnabled());

        // Another slot chosen after generating: the map goes there under that slot's chunk id.
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        // The slot is changed after generation; the container written must still take that slot's
        // chunk id.
        selector->setCurrentIndex(selector->findText(entry));
        QCOMPARE(selector->currentText(), entry);
        button("btnUploadMapToCam")->click();
        // The overwrite question is recorded as a message, and the scripted answer lets the upload
        // go on.
        QCOMPARE(dialogs->messages.last(),
                 QString("Upload Shadin Map|The uploaded map would overwrite the selected map "
                         "'%1'.\nStart upload?").arg(selector->currentText()));
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(),
                 QString("File Access|Upload Generated Map task has been successfully done."));

        // The expected container is built from words computed outside the panel, so every byte
        // must match, checksum included.
        const auto expected = buildMapContainerBuffer(chunk, uint32_t(width), 9, expectedWords(sixteen));
        QCOMPARE(cameraFile(fileCamera, entry, ""), expected);
        QCOMPARE(containerWordSum(expected), 0u);
        QVERIFY(!logs.isEmpty());
        // For 37 x 9 the line reports 2 x 333 + 32 = 698 bytes.
        QCOMPARE(logs.last().at(0).toString(),
                 QString("Upload device file : %1 bytes written.").arg(expected.size()));
        QCOMPARE(logs.last().at(1).value<LogType>(), LogInfo);

        // Download it back into a file.
        const QString target = dir.filePath("downloaded.bin");
        // Map-file downloads ask for a file name, taken from the files queue.
        dialogs->files.enqueue(target);
        button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(), QString("File Access|Download task has been successfully done."));
        QCOMPARE(toBytes(readFile(target)), expected);
    }

    // A map downloaded where the user chose writes it as what it is: a device as it is, a pipe or
    // a socket (also behind a link) is refused, and an empty camera file replaces nothing. The
    // node stays what it was, and the line says why. Devices are the test's own.
    void aMapDownloadKeepsWhatItLandsOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("size");
        // An empty value means the download succeeds and writes size bytes; otherwise %1 is filled
        // with the path the user chose.
        QTest::addColumn<QString>("why"); // %1: the local path; empty: downloaded
        const QString kept = LocalNodes::keptText();
        const QString refused = LocalNodes::refusedText();
        // 70000 bytes exceed the 65536 bytes that aShortTransferIsAFailure shows a single chunk
        // carrying.
        QTest::newRow("device that takes all") << "null" << false << 70000 << "";
        QTest::newRow("device that takes nothing, behind a link")
            << "full" << true << 70000 << LocalNodes::fullText();
        QTest::newRow("pipe") << "fifo" << false << 70000 << refused;
        QTest::newRow("pipe behind a link") << "fifo" << true << 70000 << refused;
        QTest::newRow("socket") << "socket" << false << 70000 << refused;
        // A zero-byte camera file must leave the existing "precious" file untouched.
        QTest::newRow("empty camera file over a file") << "file" << false << 0
                                                        << "The camera file is empty." + kept;
    }

    void aMapDownloadKeepsWhatItLandsOn()
    {
        QFETCH(QString, kind);
        QFETCH(bool, link);
        QFETCH(int, size);
        QFETCH(QString, why);
        const std::string plain = plainId(fileCamera);
        KstSim::EraseCameraStorage(plain);
        QVERIFY(bind(fileCamera));
        const QString entry = w<QComboBox>("cmbShadingMapSelector")->currentText();
        QVERIFY(KstSim::WriteCameraFile(plain, entry.toStdString(), "",
                                        std::vector<uint8_t>(size_t(size), 0x5a)));
        QTemporaryDir target;
        const QString node = target.filePath("node.bin");
        // A regular file gets contents to keep; other kinds come from LOCAL_NODE_OR_SKIP, which
        // skips the row where the system cannot make them.
        if (kind == "file") {
            QFile local(node);
            QVERIFY(local.open(QIODevice::WriteOnly) && local.write("precious") == 8);
        } else {
            LOCAL_NODE_OR_SKIP(kind, node);
        }
        // The node's type is read before the download and compared after it.
        const mode_t type = LocalNodes::type(node);
        const QString path = link ? target.filePath("link.bin") : node;
        if (link)
            QVERIFY(QFile::link(node, path));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);

        dialogs->files.enqueue(path);
        button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(LocalNodes::type(node), type);
        if (kind == "file")
            QCOMPARE(readFile(node), QByteArray("precious"));
        // The folder must hold only the node and the link, so no temporary or partial file may be
        // left beside them.
        QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                               | QDir::NoDotAndDotDot),
                 link ? QStringList({"link.bin", "node.bin"}) : QStringList{"node.bin"});
        QVERIFY(!logs.isEmpty());
        // Failures log 0 bytes written, with the reason naming the chosen path, which is the link
        // when there is one.
        QCOMPARE(logs.last().at(0).toString(),
                 why.isEmpty()
                     ? QString("Download device file successful: %1 bytes written.").arg(size)
                     : "Download device file  failed: 0 bytes written. " + why.arg(path));
        QCOMPARE(dialogs->messages.last(),
                 why.isEmpty() ? QString("File Access|Download task has been successfully done.")
                               : QString("File Access|Download Error occurs during File Access."));
    }

    void aShortTransferIsAFailure()
    {
        QVERIFY(bind(fileCamera));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        loadSets(200, 200); // 80032 bytes: two chunks
        generate();
        // The second chunk fails: only the first 65536 bytes reach the camera.
        KstSim::InjectFeatureFault(plainId(fileCamera), "FileOperationExecute",
                                   KstSim::FeatureFault::Chunk, KstErrorOther, KstSim::Once, 2);
        button("btnUploadMapToCam")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(),
                 QString("File Access|Upload Generated Map Error occurs during File Access."));
        QCOMPARE(logs.last().at(0).toString(), QString("Upload device file  failed: 65536 bytes written."));
        QCOMPARE(logs.last().at(1).value<LogType>(), LogError);
        // After the failure the upload button stays on and the progress dialog is hidden, so the
        // user can try again.
        QVERIFY(button("btnUploadMapToCam")->isEnabled());
        auto* progress = panel->findChild<QProgressDialog*>();
        QVERIFY(progress);
        QVERIFY(!progress->isVisible());
    }

    void userMapsUploadAndDownload()
    {
        QVERIFY(bind(userCamera));
        loadSets(21, 7);
        generate();
        const int before = dialogs->messages.size();
        // User-map uploads ask no question, so exactly one box, the result, follows the click.
        button("btnUploadMapToCam")->click(); // no question in user-map mode
        waitForTransfer();
        QCOMPARE(dialogs->messages.size(), before + 1);
        QCOMPARE(dialogs->messages.last(), QString("File Access|Upload task has been successfully done."));
        const auto expected = buildUserMapContainerBuffer(21, 7, expectedWords(false));
        // The first slot's user map lands in Userfile as nuc_usermap0.vx3.
        QCOMPARE(cameraFile(userCamera, "Userfile", "nuc_usermap0.vx3"), expected);

        QTemporaryDir target;
        dialogs->folders.enqueue(target.path());
        button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(), QString("File Access|Download task has been successfully done."));
        // The download writes into the chosen folder under the camera file's own name.
        QCOMPARE(toBytes(readFile(target.filePath("nuc_usermap0.vx3"))), expected);
    }

    void localUserMapUploadReportsItsResult()
    {
        QVERIFY(bind(userCamera));
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        if (selector->count() < 2)
            QSKIP("the user-map camera has a single user map");
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        // Six words for a 3 x 2 user map, the sensor size set below.
        const std::vector<uint16_t> words(6, 0x0401);
        const auto container = buildUserMapContainerBuffer(3, 2, words);
        // A '%' in the folder name stays in the log line as it is.
        QVERIFY(QDir(dir.path()).mkpath("maps%1"));
        const QString path = dir.filePath("maps%1/nuc_usermap1.vx3");
        QVERIFY(writeFile(path, container));
        setSensorSize(userCamera, 3, 2);
        // The second slot, whose camera file is nuc_usermap1.vx3, receives the local map.
        selector->setCurrentIndex(1);
        dialogs->files.enqueue(path);
        button("btnUploadLocalMap")->click();
        QCOMPARE(dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
        // QString::arg with two strings replaces %1 and %2 in one pass, so the "%1" in the folder
        // name is not substituted again.
        QCOMPARE(logs.last().at(0).toString(),
                 QString("Upload Local Map '%1': %2 bytes written.")
                     .arg(path, QString::number(container.size())));
        QCOMPARE(logs.last().at(1).value<LogType>(), LogInfo);
        QCOMPARE(cameraFile(userCamera, "Userfile", "nuc_usermap1.vx3"), container);
        // The selection stays on the slot after the upload.
        QCOMPARE(selector->currentIndex(), 1);
    }

    // HT-160M with NucUserMap1 selected: a local user map goes into that slot's own camera
    // file whatever the local file is called; the other slot keeps its map and no other file
    // appears on the camera.
    void localUserMapsGoIntoTheSelectedSlot_data()
    {
        QTest::addColumn<QString>("localName");
        // The local file's name does not decide the target; the selected slot does.
        QTest::newRow("named after the other slot") << "nuc_usermap0.vx3";
        QTest::newRow("a copy's name") << "nuc_usermap_line3.vx3";
        QTest::newRow("any name") << "any.vx3";
    }

    void localUserMapsGoIntoTheSelectedSlot()
    {
        QFETCH(QString, localName);
        const QString camera = defaultSetCamera("DEV_HT160M_01D55");
        if (camera.isEmpty())
            QSKIP("the default set has no HT-160M");
        const std::string plain = plainId(camera);
        KstSim::EraseCameraStorage(plain);
        // Slot 0 gets a known map first, so the test can show it is left alone.
        const std::vector<unsigned char> slot0 =
            buildUserMapContainerBuffer(8, 4, std::vector<uint16_t>(32, 0x0333));
        QVERIFY(KstSim::WriteCameraFile(plain, "Userfile", "nuc_usermap0.vx3",
                                        std::vector<uint8_t>(slot0.begin(), slot0.end())));
        const std::vector<std::string> namesBefore = KstSim::CameraFileNames(plain, "Userfile");
        QVERIFY(bind(camera));
        setSensorSize(camera, 8, 4);
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        const int slot1 = selector->findText("NucUserMap1");
        QVERIFY(slot1 >= 0);
        selector->setCurrentIndex(slot1);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // pick would emit it.
        emit selector->activated(slot1);

        const auto container = buildUserMapContainerBuffer(8, 4, std::vector<uint16_t>(32, 0x0401));
        QTemporaryDir folder;
        const QString path = folder.filePath(localName);
        QVERIFY(writeFile(path, container));
        dialogs->files.enqueue(path);
        button("btnUploadLocalMap")->click();
        QCOMPARE(dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
        QCOMPARE(cameraFile(camera, "Userfile", "nuc_usermap1.vx3"), container);
        QCOMPARE(cameraFile(camera, "Userfile", "nuc_usermap0.vx3"), slot0);
        std::vector<std::string> namesAfter = KstSim::CameraFileNames(plain, "Userfile");
        // The only new name allowed is nuc_usermap1.vx3, added to the expected list if erasure
        // left it absent; both lists are sorted before comparing.
        std::vector<std::string> expected = namesBefore;
        if (std::find(expected.begin(), expected.end(), "nuc_usermap1.vx3") == expected.end())
            expected.push_back("nuc_usermap1.vx3");
        std::sort(namesAfter.begin(), namesAfter.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(namesAfter, expected);
        QCOMPARE(selector->currentIndex(), slot1);
    }

    void aResetDuringTheLocalUserMapUploadWaitsForIt()
    {
        RVCamera* camera = sim->open(userCamera);
        QVERIFY(camera);
        boundId = userCamera;
        QPointer<RVCamera> watch(camera);
        QVERIFY(panel->Init(camera));
        // 400 x 400 is 160000 words, 320060 bytes with the user map header.
        const auto container = buildUserMapContainerBuffer(400, 400, {}); // five chunks
        const QString path = dir.filePath("nuc_usermap0.vx3");
        QVERIFY(writeFile(path, container));
        setSensorSize(userCamera, 400, 400);
        // A reset delivered while the upload runs on the GUI thread (as the modal progress
        // dialog lets events through) must not delete the camera under it.
        bool resetDuringUpload = false;
        // The progress signal fires while the upload runs, which gives the test a point to reset
        // mid-transfer.
        connect(camera, &RVCamera::updateTransferProcess, panel.get(), [&](qlonglong remaining) {
            // Only the first report with bytes remaining triggers Reset, so Reset runs once.
            if (remaining > 0 && !resetDuringUpload) {
                resetDuringUpload = true;
                panel->Reset();
                // Right after Reset the camera must still exist, since the upload is using it.
                QVERIFY(!watch.isNull());
            }
        });
        dialogs->files.enqueue(path);
        const int messages = dialogs->messages.size() + 1; // + the question
        button("btnUploadLocalMap")->click();
        // The upload returns to the test only after it ends, so the reset has happened by then.
        QVERIFY(resetDuringUpload);
        QVERIFY(watch.isNull()); // released once the upload was over
        QCOMPARE(dialogs->messages.size(), messages);
        // The reset emptied the selector.
        QCOMPARE(w<QComboBox>("cmbShadingMapSelector")->count(), 0);
    }

    void saveMapFiles()
    {
        QVERIFY(bind(fileCamera));
        loadSets(11, 3);
        generate();
        // The slot's chunk id decides the container built for the expected file.
        const uint32_t chunk = w<QComboBox>("cmbShadingMapSelector")
                                   ->currentData(RVKNUShadingCorrection::kChunkIdRole).toUInt();
        // The name "saved" gains ".bin" on saving.
        dialogs->files.enqueue(dir.filePath("saved"));
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(), QString("Save Map|Save to file successful!"));
        const auto expected = buildMapContainerBuffer(chunk, 11, 3, expectedWords(false));
        QCOMPARE(toBytes(readFile(dir.filePath("saved.bin"))), expected);

        // A write that fails (the disk full) leaves the file that was there as it was, with no
        // part of the new one beside it, and says so.
        dialogs->files.enqueue(dir.filePath("saved.bin"));
        {
            // The limit holds only inside this block; the map here is 2 x 33 + 32 = 98 bytes.
            FileSizeLimit limit(16);
            QVERIFY(limit.active);
            button("btnSaveMapToFile")->click();
        }
        QCOMPARE(dialogs->messages.last(),
                 "Save Map|Save to file failed! "
                     + LocalNodes::diskFullText().arg(dir.filePath("saved.bin")));
        QCOMPARE(toBytes(readFile(dir.filePath("saved.bin"))), expected);
        // Only saved.bin matches saved*, so no partial or temporary file was left behind.
        QCOMPARE(QDir(dir.path()).entryList({"saved*"}, QDir::Files | QDir::Hidden),
                 QStringList{"saved.bin"});

        dialogs->files.enqueue(dir.filePath("upper.BIN"));
        button("btnSaveMapToFile")->click();
        // A name whose extension is ".BIN" in upper case is kept as given, without ".bin"
        // appended.
        QVERIFY(QFile::exists(dir.filePath("upper.BIN")));

        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        const QString missing = dir.filePath("no/such/folder/map.bin");
        dialogs->files.enqueue(missing);
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(),
                 "Save Map|Save to file failed! " + LocalNodes::missingText().arg(missing));
        // A failed open logs its own line before the box's text, hence the second-to-last entry.
        QVERIFY(logs.size() >= 2);
        QCOMPARE(logs.at(logs.size() - 2).at(0).toString(),
                 QString("Save Map: unable to open file '%1'").arg(missing));

        // A device that takes no bytes: the short write is a failure.
        if (!QFile::link("/dev/full", dir.filePath("full.bin")))
            QSKIP("no /dev/full");
        dialogs->files.enqueue(dir.filePath("full.bin"));
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(),
                 "Save Map|Save to file failed! "
                     + LocalNodes::fullText().arg(dir.filePath("full.bin")));
    }

    // A map file saved where no file can be written: the box and the last line say "Save to
    // file failed!" with the target and the reason; the target stays what it was. One that could
    // not be opened is also said so first.
    void aMapSavedWhereNoFileCanBeWrittenSaysWhy_data() { UnwritableTarget::addRows(); }

    void aMapSavedWhereNoFileCanBeWrittenSaysWhy()
    {
        // Each row names one kind of target from UnwritableTarget, and the row is skipped where
        // the system cannot make it.
        QFETCH(QString, target);
        QVERIFY(bind(fileCamera));
        loadSets(11, 3);
        generate();
        UnwritableTarget local(target, "map.bin");
        if (!local.made)
            QSKIP("this system makes no such target here");
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        dialogs->files.enqueue(local.path);
        button("btnSaveMapToFile")->click();
        const QString text = "Save to file failed! " + local.reason();
        QCOMPARE(dialogs->messages.last(), "Save Map|" + text);
        QStringList lines;
        for (const QList<QVariant>& line : logs)
            lines << line.at(0).toString();
        QStringList expected{text};
        // Every target except the device that takes nothing logs an open failure before the box
        // text.
        if (target != "device that takes nothing")
            expected.prepend(QString("Save Map: unable to open file '%1'").arg(local.path));
        QCOMPARE(lines, expected);
        // The target's contents must be as they were before the save.
        QVERIFY(local.kept());
    }

    // Memory short for the map: saving and sending show the out-of-memory box and log it,
    // and nothing is written, instead of the program ending.
    void memoryShortForTheMapIsReported()
    {
        // 300 x 300 is 90000 words: 180000 bytes of words and a 180032-byte container.
        constexpr int side = 300;
        QVERIFY(bind(fileCamera));
        KstSim::EraseCameraStorage(plainId(fileCamera));
        loadSets(side, side);
        generate();
        const QString slot = w<QComboBox>("cmbShadingMapSelector")->currentText();
        // The slot's camera file is read before the fault, for the compare after it.
        const std::vector<unsigned char> before = cameraFile(fileCamera, slot, "");
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        const QString target = dir.filePath("short.bin");
        const QString logged = "%1: out of memory for the map of 300 x 300 pixels.";
        dialogs->files.enqueue(target);
        {
            const AllocationFault fault(2 * side * side); // the map's words and larger
            button("btnSaveMapToFile")->click();
            // Two boxes: out of memory, then the failed save.
            QCOMPARE(dialogs->messages.mid(dialogs->messages.size() - 2),
                     QStringList({"Save Map|Out of memory!", "Save Map|Save to file failed!"}));
            // The reason, then the box's words.
            QVERIFY(logs.size() >= 2);
            // The reason is logged as an error before the box's words.
            QCOMPARE(logs.at(logs.size() - 2).at(0).toString(), logged.arg("Save Map"));
            QCOMPARE(logs.at(logs.size() - 2).at(1).value<LogType>(), LogError);
            QVERIFY(!QFile::exists(target));

            button("btnUploadMapToCam")->click();
            QCOMPARE(dialogs->messages.last(), QString("Upload Map|Out of memory!"));
            QCOMPARE(logs.last().at(0).toString(), logged.arg("Upload Map"));
            // The upload stops before any transfer starts.
            QVERIFY(!panel->transferRunning());
        }
        // The camera file is read again with no fault active and must be unchanged.
        QCOMPARE(cameraFile(fileCamera, slot, ""), before);
        // With memory for it, the same save goes through.
        dialogs->files.enqueue(target);
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(), QString("Save Map|Save to file successful!"));
        // With memory, the file has 2 x 90000 + 32 = 180032 bytes.
        QCOMPARE(QFileInfo(target).size(), qint64(2 * side * side + 32));
    }

    void saveUserMapFile()
    {
        // User maps are saved into a chosen folder under the slot's file name.
        QVERIFY(bind(userCamera));
        loadSets(5, 5);
        generate();
        QTemporaryDir target;
        dialogs->folders.enqueue(target.path());
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(), QString("Save Map|Save to file successful!"));
        const auto bytes = toBytes(readFile(target.filePath("nuc_usermap0.vx3")));
        QCOMPARE(bytes, buildUserMapContainerBuffer(5, 5, expectedWords(false)));

        // A cancelled folder dialog writes nothing and reports failure.
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(), QString("Save Map|Save to file failed!"));
        // A folder that cannot take the file is a failure too, and says why.
        dialogs->folders.enqueue(dir.filePath("missing-folder"));
        button("btnSaveMapToFile")->click();
        // The path in the message joins the folder and the name with "//", exactly as compared
        // here.
        QCOMPARE(dialogs->messages.last(),
                 "Save Map|Save to file failed! "
                     + LocalNodes::missingText().arg(dir.filePath("missing-folder")
                                                     + "//nuc_usermap0.vx3"));
        // So is a file whose bytes cannot be written.
        QVERIFY(QFile::remove(target.filePath("nuc_usermap0.vx3")));
        // A link to /dev/full in place of the file makes the write fail.
        if (!QFile::link("/dev/full", target.filePath("nuc_usermap0.vx3")))
            QSKIP("no /dev/full");
        dialogs->folders.enqueue(target.path());
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(),
                 "Save Map|Save to file failed! "
                     + LocalNodes::fullText().arg(target.path() + "//nuc_usermap0.vx3"));
    }

    // The log keeps every message: generating and saving a map say there what their boxes say.
    void generatingAndSavingAreLogged()
    {
        QVERIFY(bind(userCamera));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        // Generating with no images fails, and the failure is logged as an error.
        button("btnGenerateMap")->click(); // no images yet
        loadSets(5, 5);
        generate();
        QTemporaryDir target;
        dialogs->folders.enqueue(target.path());
        button("btnSaveMapToFile")->click();
        // The second save finds no queued folder and counts as cancelled.
        button("btnSaveMapToFile")->click(); // the folder dialog cancelled
        QStringList boxes;
        for (const QString& message : dialogs->messages)
            boxes << message.section('|', 1);
        QStringList lines;
        for (const QList<QVariant>& line : logs)
            lines << line.at(0).toString()
                    + (line.at(1).value<LogType>() == LogInfo ? " (info)" : " (error)");
        const QStringList said = {"Generate map failed: missing dark image parameter!",
                                  "Generate map successful!", "Save to file successful!",
                                  "Save to file failed!"};
        QCOMPARE(boxes, said);
        QCOMPARE(lines, QStringList({said.at(0) + " (error)", said.at(1) + " (info)",
                                     said.at(2) + " (info)", said.at(3) + " (error)"}));
    }

    void removingAChangedFileRebuildsTheSet()
    {
        // Removing a file that changed on disk since it was added makes the set rebuild from the
        // remaining files, with one warning logged.
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 5, 3);
        const QString a = writeImage(dir.filePath("ca.bmp"), 5, 3, false, [](int, int) { return 40; });
        const QString b = writeImage(dir.filePath("cb.bmp"), 5, 3, false, [](int x, int) { return 10 + x; });
        dialogs->openFiles.enqueue({a, b});
        button("btnAddDarkImage")->click();
        auto* list = w<QListWidget>("listDarkImagePath");
        QCOMPARE(list->count(), 2);

        // Image a is rewritten with 200 everywhere, so subtracting its old 40 from the mean would
        // no longer be exact.
        writeImage(a, 5, 3, false, [](int, int) { return 200; }); // the file changed on disk
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        list->item(0)->setSelected(true);
        button("btnDeleteDarkImage")->click();
        QCOMPARE(list->count(), 1);
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first().at(1).value<LogType>(), LogWarning);
        const QImage mean = w<RVKPixmapLabel>("lblMeanImageDark")->getImage();
        for (int x = 0; x < 5; ++x)
            QCOMPARE(int(mean.constScanLine(1)[x]), 10 + x); // only image b is left

        // An unchanged file is subtracted directly.
        list->item(0)->setSelected(true);
        button("btnDeleteDarkImage")->click();
        QCOMPARE(list->count(), 0);
        // With the set empty, the mean image is null and delete is disabled.
        QVERIFY(w<RVKPixmapLabel>("lblMeanImageDark")->getImage().isNull());
        QVERIFY(!button("btnDeleteDarkImage")->isEnabled());
    }

    // A listed file that now holds an image with a transparent colour leaves the rebuilt set, as
    // it would have been refused when added.
    void aFileNowTransparentLeavesTheRebuiltSet()
    {
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 5, 3);
        // Returns a pixel function that gives one fixed value everywhere.
        const auto value = [](int v) { return [v](int, int) { return v; }; };
        const QString a = writeImage(dir.filePath("ta.bmp"), 5, 3, false, value(40));
        const QString b = writeImage(dir.filePath("tb.bmp"), 5, 3, false, value(2));
        const QString c =
            writeImage(dir.filePath("tc.bmp"), 5, 3, false, [](int x, int) { return 10 + x; });
        dialogs->openFiles.enqueue({a, b, c});
        button("btnAddDarkImage")->click();
        auto* list = w<QListWidget>("listDarkImagePath");
        QCOMPARE(list->count(), 3);

        writeImage(a, 5, 3, false, value(200)); // changed: the set is rebuilt
        // b becomes a palette PNG carrying a transparency entry, which the rebuild refuses as it
        // would on adding.
        const QByteArray transparent = verdicts::withTransparency(
            verdicts::encoded(verdicts::palette(QSize(5, 3)), "PNG"), QByteArray("\xff\0", 2));
        QFile file(b);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(transparent) == transparent.size());
        file.close();
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        list->item(0)->setSelected(true);
        button("btnDeleteDarkImage")->click();
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), c);
        // Two lines, the last naming b as removed.
        QCOMPARE(logs.size(), 2);
        QCOMPARE(logs.last().at(0).toString(),
                 "Removed from the list, no longer usable: '" + b + "'");
        const QImage mean = w<RVKPixmapLabel>("lblMeanImageDark")->getImage();
        for (int x = 0; x < 5; ++x)
            QCOMPARE(int(mean.constScanLine(1)[x]), 10 + x); // only image c is left
    }

    void targetTextsFallBackToTheirDefaults_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        // Letters, comma forms and nan or inf fall back to 1.1, and a plain 1.5 is kept.
        QTest::newRow("gain nan") << "TargetGainEdit" << "nan" << "1.1";
        QTest::newRow("gain inf") << "TargetGainEdit" << "inf" << "1.1";
        QTest::newRow("gain letters") << "TargetGainEdit" << "abc" << "1.1";
        QTest::newRow("gain comma") << "TargetGainEdit" << "1,5" << "1.1";
        QTest::newRow("gain group separator") << "TargetGainEdit" << "1,000" << "1.1";
        QTest::newRow("gain 1.5") << "TargetGainEdit" << "1.5" << "1.5";
        QTest::newRow("offset letters") << "TargetOffsetEdit" << "ab" << "16";
        // 70000 falls back to 16 while 0 is kept, so the offset has an upper bound somewhere below
        // 70000.
        QTest::newRow("offset 70000") << "TargetOffsetEdit" << "70000" << "16";
        QTest::newRow("offset 0") << "TargetOffsetEdit" << "0" << "0";
    }

    void targetTextsFallBackToTheirDefaults()
    {
        QFETCH(QString, edit);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        auto* line = panel->findChild<QLineEdit*>(edit);
        QVERIFY(line);
        line->setText(typed);
        // setText does not emit editingFinished, so it is emitted by hand.
        emit line->editingFinished();
        QCOMPARE(line->text(), result);
    }

    void streamingCameraRefusesTheGeneratedUpload()
    {
        QVERIFY(bind(fileCamera));
        // With TLParamsLocked set, the upload button is disabled while saving stays possible.
        QVERIFY(KstSim::SetFeatureValue(plainId(fileCamera), "TLParamsLocked", "1"));
        loadSets(4, 4);
        generate();
        QVERIFY(button("btnSaveMapToFile")->isEnabled());
        QVERIFY(!button("btnUploadMapToCam")->isEnabled());
        // Calling the slot by name bypasses the disabled button. Its bool result is not checked,
        // so a renamed slot would show only as the wrong last message.
        QMetaObject::invokeMethod(panel.get(), "on_btnUploadMapToCam_clicked");
        QCOMPARE(dialogs->messages.last(),
                 QString("Upload Map|Stop streaming before uploading map to camera"));
        // The feature is cleared so that later tests can upload.
        QVERIFY(KstSim::SetFeatureValue(plainId(fileCamera), "TLParamsLocked", "0"));
    }

    void aResetPanelHoldsNoMap()
    {
        QVERIFY(bind(fileCamera));
        loadSets(12, 4);
        // Loaded images alone do not enable saving; a map must be generated first.
        QVERIFY(!button("btnSaveMapToFile")->isEnabled()); // images alone are no map
        generate();
        QVERIFY(button("btnSaveMapToFile")->isEnabled());
        QVERIFY(button("btnUploadMapToCam")->isEnabled());

        // The camera closed and one opened again: no map, no size, nothing to save or send.
        panel->Reset();
        QVERIFY(!button("btnSaveMapToFile")->isEnabled());
        QVERIFY(!button("btnUploadMapToCam")->isEnabled());
        sim->close(boundId);
        QVERIFY(bind(userCamera));
        QVERIFY(!button("btnSaveMapToFile")->isEnabled());
        QVERIFY(!button("btnUploadMapToCam")->isEnabled());
        QMetaObject::invokeMethod(panel.get(), "on_btnUploadMapToCam_clicked");
        QCOMPARE(dialogs->messages.last(), QString("Upload Sahding Map|Upload failed: empty map"));

        // Removing every bright image takes the map along.
        loadSets(12, 4);
        generate();
        auto* bright = w<QListWidget>("listBrightImagePath");
        bright->selectAll();
        // Removing every bright image drops the generated map and disables both map buttons.
        button("btnDeleteBrightImage")->click();
        QCOMPARE(bright->count(), 0);
        QVERIFY(!button("btnSaveMapToFile")->isEnabled());
        QVERIFY(!button("btnUploadMapToCam")->isEnabled());
    }

    // A camera with map files and user maps: each slot is saved, sent and fetched its own way.
    void bothKindsOfSlotOnOneCamera()
    {
        const QString both = sim->find(MapStorage::Both);
        if (both.isEmpty())
            QSKIP("the default set has no camera with map files and user maps");
        KstSim::EraseCameraStorage(plainId(both));
        QVERIFY(bind(both));
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        // ShadingMap0 comes first in the selector, and the user maps follow it.
        QCOMPARE(selector->currentText(), QString("ShadingMap0"));
        const int userSlot = selector->findText("NucUserMap0");
        QVERIFY(userSlot > 0);
        loadSets(6, 5);
        generate();
        const uint32_t chunk = selector->currentData(RVKNUShadingCorrection::kChunkIdRole).toUInt();
        // The same words give the file slot a generated container under its chunk id and the user
        // slot a user map container.
        const auto fileMap = buildMapContainerBuffer(chunk, 6, 5, expectedWords(false));
        const auto userMap = buildUserMapContainerBuffer(6, 5, expectedWords(false));

        // The map file slot.
        dialogs->files.enqueue(dir.filePath("both-file"));
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(), QString("Save Map|Save to file successful!"));
        QCOMPARE(toBytes(readFile(dir.filePath("both-file.bin"))), fileMap);
        button("btnUploadMapToCam")->click();
        waitForTransfer();
        QCOMPARE(cameraFile(both, "ShadingMap0", ""), fileMap);
        dialogs->files.enqueue(dir.filePath("both-download.bin"));
        button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(), QString("File Access|Download task has been successfully done."));
        QCOMPARE(toBytes(readFile(dir.filePath("both-download.bin"))), fileMap);

        // The user map slot.
        selector->setCurrentIndex(userSlot);
        // The buttons are judged again by hand after the slot was changed without a user pick.
        panel->enableButtons();
        QTemporaryDir saved;
        dialogs->folders.enqueue(saved.path());
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(), QString("Save Map|Save to file successful!"));
        QCOMPARE(toBytes(readFile(saved.filePath("nuc_usermap0.vx3"))), userMap);
        button("btnUploadMapToCam")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(), QString("File Access|Upload task has been successfully done."));
        // The user slot's upload lands in Userfile as nuc_usermap0.vx3.
        QCOMPARE(cameraFile(both, "Userfile", "nuc_usermap0.vx3"), userMap);
        QTemporaryDir fetched;
        dialogs->folders.enqueue(fetched.path());
        button("btnDownloadMapToFile")->click();
        waitForTransfer();
        QCOMPARE(toBytes(readFile(fetched.filePath("nuc_usermap0.vx3"))), userMap);
    }

    // HT-160M: ShadingMap0 takes chunk id 0x2004, ShadingMap1 0x2001. A map generated with one
    // slot selected and then saved or sent with the other goes under the other's chunk id; a
    // map file of one slot is not sent to the other.
    void aMapIsWrittenUnderTheSelectedSlotsChunkId()
    {
        const QString camera = defaultSetCamera("DEV_HT160M_01D55");
        if (camera.isEmpty())
            QSKIP("the default set has no HT-160M");
        KstSim::EraseCameraStorage(plainId(camera));
        QVERIFY(bind(camera));
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        const int slot0 = selector->findText("ShadingMap0");
        const int slot1 = selector->findText("ShadingMap1");
        QVERIFY(slot0 >= 0 && slot1 >= 0);
        // ShadingMap0 takes 0x2004 and ShadingMap1 takes 0x2001, as the comment on this test
        // states.
        QCOMPARE(selector->itemData(slot0, RVKNUShadingCorrection::kChunkIdRole).toUInt(), 0x2004u);
        QCOMPARE(selector->itemData(slot1, RVKNUShadingCorrection::kChunkIdRole).toUInt(), 0x2001u);

        selector->setCurrentIndex(slot0);
        loadSets(6, 5);
        generate();
        selector->setCurrentIndex(slot1);
        emit selector->activated(slot1);
        // The map was generated with slot 0 selected, yet saving and uploading with slot 1 picked
        // must write 0x2001 containers.
        const auto forSlot1 = buildMapContainerBuffer(0x2001, 6, 5, expectedWords(false));
        const auto forSlot0 = buildMapContainerBuffer(0x2004, 6, 5, expectedWords(false));

        dialogs->files.enqueue(dir.filePath("slot1"));
        button("btnSaveMapToFile")->click();
        QCOMPARE(dialogs->messages.last(), QString("Save Map|Save to file successful!"));
        QCOMPARE(toBytes(readFile(dir.filePath("slot1.bin"))), forSlot1);
        const std::vector<unsigned char> slot0Before = cameraFile(camera, "ShadingMap0", "");
        button("btnUploadMapToCam")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(),
                 QString("File Access|Upload Generated Map task has been successfully done."));
        QCOMPARE(cameraFile(camera, "ShadingMap1", ""), forSlot1);
        // ShadingMap0's camera file is left as it was.
        QCOMPARE(cameraFile(camera, "ShadingMap0", ""), slot0Before);

        // A map file made for ShadingMap0 is refused for ShadingMap1, and taken by ShadingMap0.
        const QString slot0File = dir.filePath("slot0.bin");
        QVERIFY(writeFile(slot0File, forSlot0));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        dialogs->files.enqueue(slot0File);
        button("btnUploadLocalMap")->click();
        // The refusal comes before any transfer starts.
        QVERIFY(!panel->transferRunning());
        const QString refusal = QString("'%1' was not uploaded to 'ShadingMap1': it is a map for "
                                        "chunk id 0x2004, the slot takes 0x2001.").arg(slot0File);
        QCOMPARE(dialogs->messages.last(), "Upload Local Map|" + refusal);
        QCOMPARE(logs.last().at(0).toString(), refusal);
        QCOMPARE(logs.last().at(1).value<LogType>(), LogError);
        QCOMPARE(cameraFile(camera, "ShadingMap1", ""), forSlot1);

        // Back on slot 0, the same file passes the check and is uploaded.
        selector->setCurrentIndex(slot0);
        emit selector->activated(slot0);
        dialogs->files.enqueue(slot0File);
        button("btnUploadLocalMap")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
        QCOMPARE(cameraFile(camera, "ShadingMap0", ""), forSlot0);
    }

    // A local map goes to the selected slot only when it is that slot's kind of container and
    // of the sensor's size; anything else is refused before a byte is sent.
    void localMapsAreCheckedBeforeSending_data()
    {
        QTest::addColumn<bool>("userMaps"); // the camera keeps user maps, not map files
        QTest::addColumn<QString>("content"); // text, map or usermap
        // 8 x 4 gives a 96-byte generated map and a 124-byte user map; 124 bytes is the largest
        // file read for this sensor.
        QTest::addColumn<int>("height");    // of the map; the sensor is 8 x 4
        QTest::addColumn<QString>("message"); // %1 the path, %2 the slot
        const QString refused = "Upload Local Map|'%1' was not uploaded to '%2': ";
        const QString done = "File Access|Upload Local File task has been successfully done.";
        QTest::newRow("map file slot: text") << false << "text" << 4 << refused + "it is no map container.";
        QTest::newRow("map file slot: user map") << false << "usermap" << 4 << refused + "it is no shading map.";
        QTest::newRow("map file slot: cut short")
            << false << "cut" << 4 << refused + "its size field or chunk sizes do not agree with the file.";
        // 8 x 5 is a 112-byte map, within 124, so it is read and refused for its size.
        QTest::newRow("map file slot: other size")
            << false << "map" << 5
            << "Upload Local Map|The map is 8 x 5 pixels, the camera's sensor 8 x 4: the map was not uploaded.";
        // 8 x 6 is 128 bytes, above 124, so it is refused as larger than any map of the sensor.
        QTest::newRow("map file slot: larger than any map of the sensor")
            << false << "map" << 6 << refused + "it is larger than a map of the camera's sensor of 8 x 4 pixels.";
        QTest::newRow("map file slot: map") << false << "map" << 4 << done;
        QTest::newRow("user map slot: text") << true << "text" << 4 << refused + "it is no map container.";
        QTest::newRow("user map slot: generated map") << true << "map" << 4 << refused + "it is no user map.";
        // An 8 x 5 user map is 140 bytes, above 124.
        QTest::newRow("user map slot: larger")
            << true << "usermap" << 5 << refused + "it is larger than a map of the camera's sensor of 8 x 4 pixels.";
        // An 8 x 3 user map is 108 bytes, so it is read and refused for its size.
        QTest::newRow("user map slot: smaller")
            << true << "usermap" << 3
            << "Upload Local Map|The map is 8 x 3 pixels, the camera's sensor 8 x 4: the map was not uploaded.";
        QTest::newRow("user map slot: user map") << true << "usermap" << 4 << done;
    }

    void localMapsAreCheckedBeforeSending()
    {
        QFETCH(bool, userMaps);
        QFETCH(QString, content);
        QFETCH(int, height);
        QFETCH(QString, message);
        const SlotFile target = bindEmptySlot(userMaps);
        QVERIFY(target.bound);

        const std::vector<uint16_t> words(size_t(8 * height), 0x0401);
        std::vector<unsigned char> bytes;
        // "cut" is a valid map less its last two bytes.
        if (content == "map" || content == "cut")
            bytes = buildMapContainerBuffer(0x2001, 8, uint32_t(height), words);
        else if (content == "usermap")
            bytes = buildUserMapContainerBuffer(8, uint32_t(height), words);
        else
            bytes = toBytes("just a text file\n");
        if (content == "cut")
            bytes.resize(bytes.size() - 2);
        QTemporaryDir folder;
        // In user-map mode the local file carries the slot's own name.
        const QString path = folder.filePath(userMaps ? "nuc_usermap0.vx3" : "local.bin");
        QVERIFY(writeFile(path, bytes));

        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        dialogs->files.enqueue(path);
        button("btnUploadLocalMap")->click();
        // For a refusal no transfer runs, so the wait passes through at once.
        waitForTransfer();
        // Size refusals carry no placeholders; the others get the path and the slot.
        message = message.contains("%1") ? message.arg(path, target.slot) : message;
        QCOMPARE(dialogs->messages.last(), message);
        if (message.startsWith("File Access|")) {
            QCOMPARE(cameraFile(target.id, target.entry, target.name), bytes);
        } else {
            // A refused file leaves the camera file as it was at the start of the test.
            QCOMPARE(cameraFile(target.id, target.entry, target.name), *target.before);
            QCOMPARE(logs.last().at(0).toString(), message.section('|', 1));
            QCOMPARE(logs.last().at(1).value<LogType>(), LogError);
        }
    }

    // A FIFO chosen in a dialog is refused at once, without waiting for a writer, and nothing
    // reaches the camera or the image sets.
    void aFifoIsRefusedWithoutBlocking_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("userMaps");
        QTest::addColumn<QString>("title");
        QTest::newRow("local map, map file slot") << "btnUploadLocalMap" << false << "Upload Local Map";
        QTest::newRow("local map, user map slot") << "btnUploadLocalMap" << true << "Upload Local Map";
        QTest::newRow("image") << "btnAddDarkImage" << false << "Load Image";
    }

    void aFifoIsRefusedWithoutBlocking()
    {
        QFETCH(QString, button);
        QFETCH(bool, userMaps);
        QFETCH(QString, title);
        const SlotFile target = bindEmptySlot(userMaps);
        QVERIFY(target.bound);
        QTemporaryDir folder;
        const QString fifo = folder.filePath(userMaps ? "nuc_usermap0.vx3" : "fifo.bin");
        // mkfifo must succeed, so this test needs a system that provides it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        if (button == "btnAddDarkImage")
            dialogs->openFiles.enqueue({fifo});
        else
            dialogs->files.enqueue(fifo);
        // this->button is needed because the QString named button hides the member.
        this->button(qPrintable(button))->click();
        const QString refusal = QString("'%1' is not a regular file.").arg(fifo);
        QCOMPARE(dialogs->messages.last(), title + "|" + refusal);
        QVERIFY(!logs.isEmpty());
        QCOMPARE(logs.last().at(0).toString(), refusal);
        QCOMPARE(logs.last().at(1).value<LogType>(), LogError);
        QVERIFY(!panel->transferRunning());
        // Neither the camera file nor the dark list has changed.
        QCOMPARE(cameraFile(target.id, target.entry, target.name), *target.before);
        QCOMPARE(w<QListWidget>("listDarkImagePath")->count(), 0);
    }

    // The local map that was checked is the one sent: replaced on disk while its upload waits
    // for the pool, the camera still gets the checked bytes.
    void aMapReplacedAfterItsCheckIsNotSent_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("by another map") << "map";
        QTest::newRow("by a text") << "text";
    }

    void aMapReplacedAfterItsCheckIsNotSent()
    {
        QFETCH(QString, replacement);
        KstSim::EraseCameraStorage(plainId(fileCamera));
        QVERIFY(bind(fileCamera));
        setSensorSize(fileCamera, 8, 4);
        const QString slot = w<QComboBox>("cmbShadingMapSelector")->currentText();
        const uint32_t chunk = w<QComboBox>("cmbShadingMapSelector")
                                   ->currentData(RVKNUShadingCorrection::kChunkIdRole).toUInt();
        // Both contents are built for the slot's own chunk id, so the checked file passes.
        const auto checked = buildMapContainerBuffer(chunk, 8, 4, std::vector<uint16_t>(32, 0x0401));
        const auto other = replacement == "map"
            ? buildMapContainerBuffer(chunk, 8, 4, std::vector<uint16_t>(32, 0x0777))
            : toBytes("another program saved over it\n");
        QTemporaryDir folder;
        const QString path = folder.filePath("local.bin");
        QVERIFY(writeFile(path, checked));
        {
            // While the gate holds the pool, the file is overwritten; leaving the block releases
            // the gate so the queued upload runs.
            PoolGate gate;
            dialogs->files.enqueue(path);
            button("btnUploadLocalMap")->click();
            QVERIFY(panel->transferRunning());
            QVERIFY(writeFile(path, other));
        }
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(),
                 QString("File Access|Upload Local File task has been successfully done."));
        // The camera gets the bytes read when the file was checked, not the replacement.
        QCOMPARE(cameraFile(fileCamera, slot, ""), checked);
    }

    void generatedMapsFollowTheSensorSize()
    {
        QVERIFY(bind(fileCamera));
        KstSim::EraseCameraStorage(plainId(fileCamera));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        loadSets(12, 4);
        // 12 x 4 images on a 12 x 4 sensor log nothing.
        QCOMPARE(logs.size(), 0); // images of the sensor's size: no word
        generate();

        // A map made for another sensor is not sent, and the camera keeps what it had.
        setSensorSize(fileCamera, 16, 4);
        const std::vector<unsigned char> before = cameraFile(fileCamera, "ShadingMap0", "");
        const int messages = dialogs->messages.size();
        button("btnUploadMapToCam")->click();
        QVERIFY(!panel->transferRunning());
        // The map is refused before the overwrite question is asked.
        QCOMPARE(dialogs->messages.size(), messages + 1); // no question asked
        QCOMPARE(dialogs->messages.last(),
                 QString("Upload Map|The map is 12 x 4 pixels, the camera's sensor 16 x 4: the map "
                         "was not uploaded."));
        QCOMPARE(logs.last().at(1).value<LogType>(), LogError);
        QCOMPARE(cameraFile(fileCamera, "ShadingMap0", ""), before);

        // Images of another size than the sensor's are not taken at all.
        panel->Reset();
        sim->close(boundId);
        QVERIFY(bind(fileCamera));
        setSensorSize(fileCamera, 16, 4);
        const QString image = writeImage(dir.filePath("narrow.bmp"), 12, 4, false,
                                         [](int x, int) { return 100 + x; });
        dialogs->openFiles.enqueue({image});
        button("btnAddDarkImage")->click();
        QCOMPARE(dialogs->messages.last(), "Load Image|" + image + ": incompatible image!");
        QCOMPARE(w<QListWidget>("listDarkImagePath")->count(), 0);
    }

    // A camera that does not tell its sensor size takes a map of any size, without a word.
    void aCameraWithoutSensorSizeTakesAnyMap()
    {
        KstSim::CameraDescription description;
        description.id = "DEV_NOSENSOR_1";
        // The model has a ShadingMap0 entry and tells no sensor size.
        description.modelXml = R"(<CameraModel vendor="Halvard Imaging" model="HX-10M" transport="GEV">
            <FileAccess filename="true"><File entry="ShadingMap0" chunkId="0x2001"/></FileAccess>
            </CameraModel>)";
        const QString id = addCamera(description);
        QVERIFY(!id.isEmpty());
        QVERIFY(bind(id));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        loadSets(7, 3);
        generate();
        button("btnUploadMapToCam")->click();
        waitForTransfer();
        QCOMPARE(dialogs->messages.last(),
                 QString("File Access|Upload Generated Map task has been successfully done."));
        // Every line is info; a size mismatch would have logged an error.
        for (const QList<QVariant>& line : logs)
            QCOMPARE(line.at(1).value<LogType>(), LogInfo);
        // The made camera is closed and removed here, and boundId is cleared so cleanup does not
        // close it again.
        panel->Reset();
        sim->close(id);
        boundId.clear();
        KstSim::RemoveCamera(description.id);
    }

    // A camera that tells its sensor only by the largest Width and Height it takes: images of
    // another size, and files whose header claims a huge image, are refused before decoding,
    // from the first image on.
    void imagesAreBoundedByTheLargestWidthAndHeight()
    {
        KstSim::CameraDescription description;
        description.id = "DEV_WIDTHHEIGHT_1";
        // The model file gives the camera's largest Width and Height.
        description.modelFile = NUC_TEST_MODELS "/HX-25M-WH.xml";
        const QString id = addCamera(description);
        QVERIFY(!id.isEmpty());
        QVERIFY(bind(id));
        QList<forged::File> refused = forged::writeHugeClaims(QDir(dir.path()), QSize(1280, 1024));
        // The camera's current image size is not its sensor's.
        refused.append({writeImage(dir.filePath("current.bmp"), 640, 512, false,
                                   [](int, int) { return 9; }),
                        QSize(640, 512)});
        const QString sensor = writeImage(dir.filePath("sensor.bmp"), 1280, 1024, false,
                                          [](int x, int) { return x % 200; });
        for (const forged::File& file : refused)
            QVERIFY(!file.path.isEmpty());
        const SizeRefusals expected = sizeRefusals(refused, QSize(1280, 1024));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        {
            const PeakMemory memory;
            dialogs->openFiles.enqueue(expected.files);
            button("btnAddDarkImage")->click();
            // Refusing the huge claims must grow memory by less than 64 MiB, so they are refused
            // from their headers, not decoded.
            QVERIFY2(memory.growth() < 64 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
        }
        dialogs->openFiles.enqueue({sensor});
        // The 1280 x 1024 image enters, so the sensor size itself is accepted.
        button("btnAddDarkImage")->click();
        QCOMPARE(dialogs->messages, expected.boxes);
        QStringList logged;
        for (const QList<QVariant>& line : logs) {
            QCOMPARE(line.at(1).value<LogType>(), LogError);
            logged << line.at(0).toString();
        }
        QCOMPARE(logged, expected.lines);
        // Only the sensor-sized image is listed.
        QCOMPARE(w<QListWidget>("listDarkImagePath")->count(), 1);
        panel->Reset();
        sim->close(id);
        boundId.clear();
        KstSim::RemoveCamera(description.id);
    }

    void shiftClickSelectsARangeToDelete()
    {
        QVERIFY(bind(fileCamera));
        setSensorSize(boundId, 4, 4);
        QStringList files;
        for (int i = 0; i < 4; ++i)
            files << writeImage(dir.filePath(QString("range%1.bmp").arg(i)), 4, 4, false,
                                [i](int, int) { return 20 + i; });
        dialogs->openFiles.enqueue(files);
        button("btnAddDarkImage")->click();
        auto* list = w<QListWidget>("listDarkImagePath");
        QCOMPARE(list->count(), 4);
        // Real mouse clicks need the panel shown and exposed.
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));

        const auto click = [list](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                              list->visualItemRect(list->item(row)).center());
        };
        click(0, Qt::NoModifier);
        // A shift-click from row 0 to row 2 selects three rows.
        click(2, Qt::ShiftModifier);
        QCOMPARE(list->selectedItems().size(), 3);
        QVERIFY(button("btnDeleteDarkImage")->isEnabled());
        // Narrowing the range deselects some rows; the rest stays deletable.
        click(1, Qt::ShiftModifier);
        QCOMPARE(list->selectedItems().size(), 2);
        QVERIFY(button("btnDeleteDarkImage")->isEnabled());

        // The selected rows 0 and 1 go, leaving the files of rows 2 and 3.
        button("btnDeleteDarkImage")->click();
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), files.at(2));
        QCOMPARE(list->item(1)->text(), files.at(3));
        QVERIFY(!button("btnDeleteDarkImage")->isEnabled());
    }

    // A transfer lasts until its end is handled, not until its pool task returns. With the task
    // over and its end not yet handled (no event processed since), whatever judges the buttons
    // again keeps every transfer off, and a second transfer asked for starts nothing; then the
    // first one's end comes, with its box and its line.
    void aTransferLastsUntilItsEndIsHandled_data()
    {
        QTest::addColumn<QString>("judge");
        QTest::newRow("slot picked again") << "pick";
        QTest::newRow("image set emptied") << "empty";
        QTest::newRow("map generated") << "generate";
        QTest::newRow("progress at 100 %") << "progress";
    }

    void aTransferLastsUntilItsEndIsHandled()
    {
        QFETCH(QString, judge);
        KstSim::EraseCameraStorage(plainId(fileCamera));
        QVERIFY(bind(fileCamera));
        loadSets(8, 4);
        auto* selector = w<QComboBox>("cmbShadingMapSelector");
        const QString slot = selector->currentText();
        // A stored map of the slot's chunk id gives the download known bytes.
        const auto stored = buildMapContainerBuffer(
            selector->currentData(RVKNUShadingCorrection::kChunkIdRole).toUInt(), 8, 4,
            std::vector<uint16_t>(32, 0x0401));
        QVERIFY(KstSim::WriteCameraFile(plainId(fileCamera), slot.toStdString(), "",
                                        std::vector<uint8_t>(stored.begin(), stored.end())));
        QSignalSpy logs(panel.get(), &RVKNUShadingCorrection::sendLogMessage);
        const QString target = dir.filePath("held.bin");
        dialogs->files.enqueue(target);
        button("btnDownloadMapToFile")->click();
        // The task runs to its end while no event is handled: its end waits in the queue.
        panel->transferFuture().waitForFinished();
        if (judge == "pick") {
            // A re-pick of the same slot emits activated as a user would.
            emit selector->activated(selector->currentIndex());
        } else if (judge == "empty") {
            w<QListWidget>("listDarkImagePath")->selectAll();
            button("btnDeleteDarkImage")->click();
            QCOMPARE(w<QListWidget>("listDarkImagePath")->count(), 0);
        } else if (judge == "generate") {
            generate();
        } else {
            // A report at the row's full value and then one at zero, passed straight to the
            // handler, must not end the transfer.
            panel->progressBar_valueChanged(1000, slot, "Read");
            panel->progressBar_valueChanged(0, slot, "Read");
        }
        QVERIFY(!button("btnDownloadMapToFile")->isEnabled());
        QVERIFY(!button("btnUploadLocalMap")->isEnabled());
        QVERIFY(!button("btnUploadMapToCam")->isEnabled());
        QVERIFY(panel->transferRunning());
        const int boxes = dialogs->messages.size();
        const int asked = dialogs->captions.size();
        // Each request is made directly; none may show a box or ask a question while the first
        // transfer's end is unhandled.
        for (const char* request : {"on_btnDownloadMapToFile_clicked",
                                    "on_btnUploadLocalMap_clicked", "on_btnUploadMapToCam_clicked"})
            QVERIFY(QMetaObject::invokeMethod(panel.get(), request));
        QCOMPARE(dialogs->captions.size(), asked);
        QCOMPARE(dialogs->messages.size(), boxes);

        // QTRY processes events while polling, which delivers the transfer's end.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->transferRunning(), WaitBound::kMs);
        QCOMPARE(dialogs->messages.mid(boxes),
                 QStringList{QString("File Access|Download task has been successfully done.")});
        QStringList lines;
        for (const QList<QVariant>& line : logs)
            lines << line.at(0).toString();
        QVERIFY(lines.contains(
            QString("Download device file successful: %1 bytes written.").arg(stored.size())));
        QCOMPARE(toBytes(readFile(target)), stored);
        QVERIFY(button("btnDownloadMapToFile")->isEnabled());
        QVERIFY(button("btnUploadLocalMap")->isEnabled());
        // Only the "generate" row has a map afterwards, so only there does the generated-map
        // upload come back on.
        QCOMPARE(button("btnUploadMapToCam")->isEnabled(), judge == "generate");
    }

    // The shell closes the camera (and resets the panel) while the target file is chosen: no
    // transfer starts without a camera, and none is left waiting for an end that never comes.
    void aCameraClosedWhileChoosingStartsNoTransfer()
    {
        // A dialog that resets the panel while the save name is being asked, as the shell closing
        // the camera would.
        class ClosingDialogs : public ScriptedDialogs
        {
        public:
            ClosingDialogs(std::shared_ptr<Log> log, RVKNUShadingCorrection* panel)
                : ScriptedDialogs(std::move(log)), panel(panel)
            {
            }
            QString getSaveFileName(QWidget* parent, const QString& caption,
                                    const QString& folder, const QString& filter) override
            {
                // Reset comes before the name is returned, so the panel receives a target with no
                // camera held.
                panel->Reset();
                return ScriptedDialogs::getSaveFileName(parent, caption, folder, filter);
            }

        private:
            RVKNUShadingCorrection* panel;
        };
        QVERIFY(bind(fileCamera));
        panel->setDialogs(std::make_unique<ClosingDialogs>(dialogs, panel.get()));
        const QString target = dir.filePath("closed.bin");
        dialogs->files.enqueue(target);
        button("btnDownloadMapToFile")->click();
        QVERIFY(dialogs->files.isEmpty()); // the target was chosen
        QVERIFY(!panel->transferRunning());
        // Whatever had started is over, and its end handled.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!dialogs->messages.join("\n").contains("File Access|"));
        QVERIFY(!QFile::exists(target));
    }

    void resetDuringATransferWaitsAndReportsNothing()
    {
        QVERIFY(bind(fileCamera));
        loadSets(300, 300);
        generate();
        // Keep the pool busy so the upload is certainly still pending at the reset.
        PoolGate gate;
        // The overwrite question is the only box expected from here on.
        const int messages = dialogs->messages.size() + 1; // + the question
        button("btnUploadMapToCam")->click();
        QVERIFY(panel->transferRunning());
        // While one transfer is pending, the other transfer buttons are off.
        QVERIFY(!button("btnDownloadMapToFile")->isEnabled()); // one transfer at a time
        QVERIFY(!button("btnUploadLocalMap")->isEnabled());
        panel->Reset();
        QVERIFY(!panel->transferRunning());
        // The future is already finished when Reset returns, though the gate still holds the pool.
        QVERIFY(panel->transferFuture().isFinished());
        gate.release();
        QTest::qWait(50);
        QCOMPARE(dialogs->messages.size(), messages); // no finish report
        // The pool is drained so that nothing of this test runs into the next one.
        QThreadPool::globalInstance()->waitForDone();
    }
};

// QTEST_MAIN runs initTestCase, then init, each test and cleanup in turn, and finally
// cleanupTestCase.
QTEST_MAIN(TestNUShadingPanel)
#include "tst_nushadingpanel.moc"
