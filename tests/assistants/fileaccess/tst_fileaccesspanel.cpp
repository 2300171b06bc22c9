// The file access panel on simulated cameras: binding, the file list, modes, every transfer with
// the bytes checked on disk and in the camera's storage, faults, delete and the firmware upload.
#include "FileAccessTestSupport.h"
#include "../../WaitBound.h"
#include "../PoolGate.h"
#include "../../framework/camera/LocalNodes.h"

#include "LogType.h"
#include "rvcamerafeature.h"
#include "rvfileaccess.h"
#include "rvsettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtConcurrent>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Userfile (many files), Firmware, a single-file entry and a lower-case "firmware" entry.
const QString kEntries = "<File entry=\"Userfile\" list=\"true\" modes=\"ReadWrite\"/>"
                         "<File entry=\"Firmware\" modes=\"Write\"/>"
                         "<File entry=\"Settings\" modes=\"ReadWrite\"/>"
                         "<File entry=\"firmware\" modes=\"ReadWrite\"/>";

} // namespace

// Drives RVKFileAccess against simulated cameras. Each test adds and binds its own camera, queues
// dialog answers in `dialogs`, clicks the panel's controls, waits for the background task, and
// then checks the panel's log lines, the local files and the camera storage read back through
// KstSim.
class TestFileAccessPanel : public QObject
{
    Q_OBJECT

private:
    // Built once in initTestCase and dropped in cleanupTestCase. Cameras added by earlier tests
    // therefore stay in the system, which is why each added camera takes a new number from
    // cameraCount.
    std::unique_ptr<SimSystem> sim;
    // One temporary folder for the whole run. Tests that need a clean destination make their own
    // QTemporaryDir inside it from an "-XXXXXX" template.
    QTemporaryDir dir;
    // Made fresh in init and destroyed in cleanup, so no camera binding or running task carries
    // over between tests.
    std::unique_ptr<RVKFileAccess> panel;
    // Non-null only while the pool's threads are held. Resetting it lets a pending task run.
    std::unique_ptr<PoolGate> gate;
    // Shared with the ScriptedFileAccessDialogs the panel owns. Tests queue files, folders and
    // answers in it beforehand, and afterwards they read the captions, messages and menus the
    // panel showed.
    std::shared_ptr<ScriptedFileAccessDialogs::Log> dialogs;
    // Filled by the sendLogMessage connection made in init, and cleared at the start of every
    // test.
    QStringList logLines; // "I|text", "W|text" or "E|text"
    // Only ever grows, giving each camera added by addCamera a DEV_FAT_ id not used before in this
    // run.
    int cameraCount = 0;

    // Looks a widget up by object name. A missing one aborts the run with qFatal instead of
    // returning null, so no test goes on with a null widget.
    template <typename T>
    T* w(const char* name)
    {
        T* widget = panel->findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QPushButton* button(const char* name) { return w<QPushButton>(name); }
    QTreeWidget* list() { return w<QTreeWidget>("treeWidget"); }

    // A new camera of the test model with `files` seeded into its Userfile entry.
    QString addCamera(const QList<QPair<QString, QByteArray>>& files = {},
                      qint64 capacity = 536870912, const QString& entries = kEntries)
    {
        // The returned value is the extended ID from sim->add. The seeding below uses the plain
        // id, because KstSim addresses cameras by it.
        const std::string id = "DEV_FAT_" + std::to_string(++cameraCount);
        const QString extended = sim->add(id, fileAccessModel(entries, capacity));
        for (const auto& file : files)
            KstSim::WriteCameraFile(id, "Userfile", file.first.toStdString(),
                                    bytesOf(file.second));
        return extended;
    }

    // Fails if the simulated camera cannot be opened or if Init refuses it.
    bool bind(const QString& id)
    {
        RVCamera* camera = sim->open(id);
        return camera && panel->Init(camera);
    }

    void selectEntry(const QString& entry)
    {
        auto* combo = w<QComboBox>("comboBox");
        // findText gives -1 for an entry the camera does not offer, which leaves the combo without
        // that entry. The check then fails here rather than at some later step.
        combo->setCurrentIndex(combo->findText(entry));
        QCOMPARE(combo->currentText(), entry);
    }

    void select(const QStringList& names)
    {
        // Clears the selection first so that exactly the given names end up selected. A name that
        // is not listed fails with that name as the message.
        list()->clearSelection();
        for (const QString& name : names) {
            const auto items = list()->findItems(name, Qt::MatchExactly);
            QVERIFY2(!items.isEmpty(), qPrintable(name));
            items.first()->setSelected(true);
        }
    }

    // QTRY polls while processing events, so the task's end is handled on the GUI thread before
    // the test goes on.
    void waitForTask()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!panel->taskRunning(), WaitBound::kMs);
    }

    QStringList listedNames()
    {
        QStringList names;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            names << list()->topLevelItem(i)->text(0);
        return names;
    }

    // Column 0 of this header holds the element count and column 1 the free-size text, as the
    // listing tests compare them.
    QString headerText(int column)
    {
        return w<QTreeWidget>("treeWidget_2")->headerItem()->text(column);
    }

    // Keeps every pool thread busy until openPool(), so a task started now is still pending.
    void occupyPool() { gate = std::make_unique<PoolGate>(); }
    // Resetting the gate lets every held pool thread go, so a queued task can start.
    void openPool() { gate.reset(); }

    // Binds a new camera and starts uploading local files of these names while the pool is
    // busy, so the task is still pending; answers the camera's extended ID (empty on failure).
    QString startPendingUpload(const QStringList& names)
    {
        // A fresh camera each time, so the pending upload never meets files from another test.
        const QString id = addCamera();
        if (!bind(id))
            return QString();
        QStringList paths;
        for (const QString& name : names) {
            paths << dir.filePath(name);
            // Each local file is 4 × 65536 bytes. Any failure to bind or write returns an empty
            // ID, which callers check before going on.
            if (!writeLocal(paths.last(), patternBytes(4 * 65536)))
                return QString();
        }
        // The pool is held only after binding and writing the files, so the upload started by the
        // click is the task left pending.
        occupyPool();
        dialogs->openFiles.enqueue(paths);
        button("btnUpload")->click();
        return id;
    }

private slots:
    // The temporary folder must exist before any test writes into it. The simulated system is
    // shared by every test.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        sim = std::make_unique<SimSystem>();
    }

    void init()
    {
        // Dialogs are replaced before any click so that no real dialog opens during a test.
        panel = std::make_unique<RVKFileAccess>();
        dialogs = std::make_shared<ScriptedFileAccessDialogs::Log>();
        panel->setDialogs(std::make_unique<ScriptedFileAccessDialogs>(dialogs));
        logLines.clear();
        // Maps each LogType to its one-letter prefix. Anything other than an error or a warning is
        // logged as "I|".
        connect(panel.get(), &RVKFileAccess::sendLogMessage, this,
                [this](const QString& text, LogType type) {
                    logLines << QString(type == LogError       ? "E|"
                                            : type == LogWarning ? "W|"
                                                                 : "I|")
                            + text;
                });
        // Removes faults an earlier test may have left armed on a simulated camera.
        KstSim::ClearFaults();
    }

    void cleanup()
    {
        // The pool is freed before the panel goes, so a test that stopped while it held the pool
        // leaves no threads blocked.
        openPool();
        panel.reset();
        KstSim::ClearFaults();
    }

    void cleanupTestCase()
    {
        sim.reset();
        // The downloads wrote at devices of their own only.
        QCOMPARE(LocalNodes::type("/dev/null"), mode_t(S_IFCHR));
        QCOMPARE(LocalNodes::type("/dev/full"), mode_t(S_IFCHR));
    }

    void listsFilesWithSizesAndFreeSpace_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<QString>("countText");
        QTest::addColumn<QString>("freeText");
        QTest::addColumn<QStringList>("sizes");

        // The free space is exactly 3 GiB, above 32 bits, and is shown as "3 GB". Zero files means
        // the list and the Save and Delete buttons are hidden.
        QTest::newRow("no files, 3 GiB free")
            << 0 << qint64(3) * 1073741824 << "0 elements" << "Filesystem Free Size (3 GB )"
            << QStringList();
        QTest::newRow("one file") << 1 << qint64(1048576) << "1 element"
                                  << "Filesystem Free Size (1 MB )" << QStringList{"1.50 KB"};
        QTest::newRow("three files, storage full")
            << 3 << qint64(0) << "3 elements" << "Filesystem Free Size (0 Bytes )"
            << QStringList{"1.50 KB", "0.00 KB", "64.00 KB"};
    }

    void listsFilesWithSizesAndFreeSpace()
    {
        QFETCH(int, files);
        QFETCH(qint64, freeBytes);
        QFETCH(QString, countText);
        QFETCH(QString, freeText);
        QFETCH(QStringList, sizes);

        const QList<QPair<QString, QByteArray>> all = {{"a.cfg", QByteArray(1536, 'a')},
                                                       {"b.txt", QByteArray(3, 'b')},
                                                       {"c.bin", QByteArray(65536, 'c')}};
        // Seeds the first `files` entries of `all` in their order: 1536 bytes, 3 bytes and 65536
        // bytes. These show as 1.50 KB, 0.00 KB and 64.00 KB.
        const QList<QPair<QString, QByteArray>> seeded = all.mid(0, files);
        qint64 used = 0;
        for (const auto& file : seeded)
            used += file.second.size();
        // The capacity is what the seeded files use plus freeBytes, so the camera's free size
        // comes out as exactly freeBytes.
        const QString id = addCamera(seeded, used + freeBytes);
        QVERIFY(bind(id));

        QCOMPARE(w<QComboBox>("comboBox")->currentText(), QString("Userfile"));
        QCOMPARE(headerText(0), countText);
        QCOMPARE(headerText(1), freeText);
        QCOMPARE(list()->topLevelItemCount(), files);
        for (int i = 0; i < files; ++i) {
            QCOMPARE(list()->topLevelItem(i)->text(0), seeded[i].first);
            QCOMPARE(list()->topLevelItem(i)->text(1), sizes[i]);
            // Size texts are right-aligned in their column.
            QCOMPARE(list()->topLevelItem(i)->textAlignment(1) & Qt::AlignRight, int(Qt::AlignRight));
        }
        // The list, Save and Delete show only when there are files. Upload always shows, and the
        // firmware button never shows in the Userfile entry.
        QCOMPARE(list()->isVisibleTo(panel.get()), files > 0);
        QCOMPARE(button("btnSave")->isVisibleTo(panel.get()), files > 0);
        QCOMPARE(button("btnDelete")->isVisibleTo(panel.get()), files > 0);
        QVERIFY(button("btnUpload")->isVisibleTo(panel.get()));
        QVERIFY(!button("btnFirwUpgrade")->isVisibleTo(panel.get()));
        // The camera label carries the firmware version on a line of its own.
        QVERIFY(w<QLabel>("lblCameraName")->text().contains("\nFirmware: FA-T FW 1.0.0\n"));
    }

    // Every entry of the default cameras in its mode; each single file that holds something comes
    // down byte for byte, the user files are listed as the camera keeps them.
    void servesEveryEntryOfTheDefaultCameras_data()
    {
        QTest::addColumn<QString>("cameraId");
        QTest::newRow("HX-25M") << "DEV_HX25M_00A41";
        QTest::newRow("HR120-C") << "DEV_HR120C_10B07";
        QTest::newRow("HT-160M") << "DEV_HT160M_01D55";
    }

    void servesEveryEntryOfTheDefaultCameras()
    {
        QFETCH(QString, cameraId);
        // Empty when the simulated system holds no camera with that plain id.
        const QString id = sim->extendedId(cameraId.toStdString());
        QVERIFY(!id.isEmpty());
        QVERIFY(bind(id));
        auto* combo = w<QComboBox>("comboBox");
        QVERIFY(combo->count() > 0);
        QTemporaryDir target(dir.filePath("entries-XXXXXX"));
        int downloads = 0;
        for (int i = 0; i < combo->count(); ++i) {
            const QString entry = combo->itemText(i);
            combo->setCurrentIndex(i);
            // The firmware button shows for exactly the "Firmware" entry and for no other.
            QCOMPARE(button("btnFirwUpgrade")->isVisibleTo(panel.get()), entry == "Firmware");
            if (entry == "Firmware")
                continue;
            if (entry == "Userfile") {
                // User files are listed in the order the camera's storage keeps them, checked by
                // name only.
                QStringList stored;
                for (const std::string& name : KstSim::CameraFileNames(plainId(id), "Userfile"))
                    stored << QString::fromStdString(name);
                QCOMPARE(listedNames(), stored);
                continue;
            }
            QCOMPARE(button("btnSave")->text(), QString("Download File"));
            // Up: a read-only entry refuses it with a red line and keeps what it holds.
            QByteArray expected = cameraFile(id, entry, QString());
            // Both content and size (70000 + i bytes) differ per entry, so one entry's data cannot
            // pass for another's.
            const QByteArray upload = patternBytes(70000 + i, i);
            QVERIFY(writeLocal(target.filePath("up-" + entry), upload));
            dialogs->files.enqueue(target.filePath("up-" + entry));
            button("btnUpload")->click();
            waitForTask();
            // The last log line tells the outcome. An info line means the entry took the upload,
            // which it must now hold. An error line means the entry kept what it held before.
            if (logLines.last().startsWith("I|")) {
                expected = upload;
                QCOMPARE(cameraFile(id, entry, QString()), upload);
            }
            // An entry still empty after the upload attempt has nothing to download, so it is
            // skipped.
            if (expected.isEmpty())
                continue;
            // Down: a write-only entry refuses it with a red line; the others come down whole.
            dialogs->files.enqueue(target.filePath(entry));
            button("btnSave")->click();
            waitForTask();
            // A download counts only when it logged success, and then the local bytes must equal
            // what the entry holds.
            if (logLines.last().startsWith("I|")) {
                QCOMPARE(readLocal(target.filePath(entry)), expected);
                ++downloads;
            }
        }
        // At least one single-file entry must have come down on every camera except HR120-C.
        QVERIFY(downloads > 0 || cameraId == "DEV_HR120C_10B07"); // HR120-C: Userfile, Firmware
        // Reset releases the camera and must report success.
        QVERIFY(panel->Reset());
    }

    void followsTheSelectorEntry()
    {
        // A camera from the FT-8G model file, which reports more than 4 GiB of free space.
        const QString id = sim->addModelFile("DEV_T8G_1", "FT-8G.xml");
        QVERIFY(bind(id));
        // Free space beyond 4 GiB.
        QCOMPARE(headerText(1), QString("Filesystem Free Size (8 GB )"));
        const auto visible = [this](const char* name) {
            return panel->findChild<QWidget*>(name)->isVisibleTo(panel.get());
        };
        std::string selected;

        selectEntry("Firmware");
        // Reads the camera's own FileSelector value, showing that choosing a combo entry is
        // written through to the camera.
        QVERIFY(KstSim::FeatureValue(plainId(id), "FileSelector", selected));
        QCOMPARE(QString::fromStdString(selected), QString("Firmware"));
        QVERIFY(visible("btnFirwUpgrade"));
        // In the Firmware entry every file control is hidden and only the firmware button shows.
        for (const char* hidden :
             {"btnUpload", "btnSave", "btnDelete", "treeWidget", "treeWidget_2", "lblFileStorage"})
            QVERIFY2(!visible(hidden), hidden);

        // Any other text, the lower-case "firmware" too, names a single file.
        for (const QString entry : {"Settings", "firmware"}) {
            selectEntry(entry);
            QVERIFY(!visible("btnFirwUpgrade"));
            QVERIFY(visible("btnUpload") && visible("btnSave"));
            QVERIFY(!visible("btnDelete") && !visible("treeWidget") && !visible("lblFileStorage"));
            QCOMPARE(button("btnSave")->text(), QString("Download File"));
            QCOMPARE(button("btnUpload")->text(), QString("Upload File"));
        }

        selectEntry("Userfile");
        // Back in the Userfile entry, the list is read again and the button texts switch to their
        // plural, list forms.
        QCOMPARE(listedNames(), QStringList{"readme.txt"});
        QVERIFY(visible("treeWidget") && visible("treeWidget_2") && visible("btnDelete"));
        QCOMPARE(button("btnSave")->text(), QString("Download Selected Files"));
        QCOMPARE(button("btnUpload")->text(), QString("Upload Files To Camera"));
        QVERIFY(button("btnSave")->isEnabled() && button("btnUpload")->isEnabled());
    }

    // A camera may report any "FilenameCount": the list reads no more entries than the camera's
    // "FilenameIndex" can select (4096 here), whole 64-bit counts included, and says once what it
    // read and how many files it shows. Only the files the camera holds are rows, and they act on
    // their own files.
    void listsAtMostTheFilesTheCameraCanHold()
    {
        // The FT-COUNT model reports 4294967298 files but can select only 4096 indices, and just
        // two of them name a file.
        const QString id = sim->addModelFile("DEV_TCOUNT_1", FA_TEST_MODELS "/FT-COUNT.xml");
        QVERIFY(!id.isEmpty());
        QVERIFY(bind(id));
        QCOMPARE(listedNames(), QStringList({"first.txt", "second.txt"}));
        QCOMPARE(headerText(0), QString("2 elements"));
        const QString read = "W|The camera reports 4294967298 files; the list read its first "
                             "4096 entries ";
        // The first listing logs exactly one warning naming the reported count, the entries read
        // and the files shown.
        QCOMPARE(logLines, QStringList{read + "and shows the 2 files they name."});
        // Refreshing with the same outcome adds no second warning.
        panel->updateFiles();
        QCOMPARE(logLines.size(), 1);

        QTemporaryDir target(dir.filePath("count-XXXXXX"));
        select({"first.txt"});
        dialogs->folders.enqueue(target.path());
        button("btnSave")->click();
        waitForTask();
        // Only the selected row's file comes down, with its own content, so the row is tied to its
        // camera file and not to a row position.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), QStringList{"first.txt"});
        QCOMPARE(readLocal(target.filePath("first.txt")), QByteArray("first"));

        select({"first.txt"});
        dialogs->answers.enqueue(QMessageBox::Yes);
        button("btnDelete")->click();
        QCOMPARE(KstSim::CameraFileNames(plainId(id), "Userfile"),
                 std::vector<std::string>{"second.txt"});
        QCOMPARE(listedNames(), QStringList{"second.txt"});
        QCOMPARE(headerText(0), QString("1 element"));
        // The delete changed what the listing found, so a second warning with the new count was
        // logged.
        QCOMPARE(logLines.filter("W|"), QStringList({read + "and shows the 2 files they name.",
                                                      read + "and shows the one file they name."}));

        logLines.clear();
        // The "Journal" entry reports 2147483647 files and none of its 4096 read entries names
        // one: no rows, the list and Delete hidden, and the "none" wording in the warning.
        selectEntry("Journal");
        QCOMPARE(list()->topLevelItemCount(), 0);
        QCOMPARE(headerText(0), QString("0 elements"));
        QVERIFY(!list()->isVisibleTo(panel.get()));
        QVERIFY(!button("btnDelete")->isVisibleTo(panel.get()));
        QCOMPARE(logLines, QStringList{"W|The camera reports 2147483647 files; the list read its "
                                       "first 4096 entries, and none of them names a file."});
        QVERIFY(panel->Reset());
    }

    // An entry the camera does not name is no row: a refused "FilenameIndex" leaves "Filename" at
    // the file named before, a failed read gives no name, and a nameless file cannot be told
    // apart. The rows left delete their own files.
    void listsNoRowTheCameraDoesNotName_data()
    {
        // For each row, firstFile names the first camera file, while faultFeature and fault say
        // which feature fails and how. An empty feature means no fault, and the empty first name
        // is the case under test.
        QTest::addColumn<QString>("firstFile");
        QTest::addColumn<QString>("faultFeature");
        QTest::addColumn<int>("fault");
        QTest::newRow("index refused")
            << "a" << "FilenameIndex" << int(KstSim::FeatureFault::Set);
        QTest::newRow("name unreadable") << "a" << "Filename" << int(KstSim::FeatureFault::Get);
        QTest::newRow("empty name") << "" << QString() << 0;
    }

    void listsNoRowTheCameraDoesNotName()
    {
        QFETCH(QString, firstFile);
        QFETCH(QString, faultFeature);
        QFETCH(int, fault);
        const QString id = addCamera({{firstFile, "1"}, {"b", "2"}, {"c", "3"}});
        QVERIFY(bind(id));
        // A fault is armed only after binding, so a fresh listing through updateFiles is what
        // meets it.
        if (!faultFeature.isEmpty()) {
            KstSim::InjectFeatureFault(plainId(id), faultFeature.toStdString(),
                                       KstSim::FeatureFault(fault), KstErrorInvalidValue);
            panel->updateFiles();
        }
        // In every case only b and c are rows, and no row repeats b's name.
        QCOMPARE(listedNames(), QStringList({"b", "c"}));
        QCOMPARE(headerText(0), QString("2 elements"));

        select({"b"});
        dialogs->answers.enqueue(QMessageBox::Yes);
        button("btnDelete")->click();
        // Deleting row b removes b itself, leaving the first file and c on the camera.
        QCOMPARE(KstSim::CameraFileNames(plainId(id), "Userfile"),
                 std::vector<std::string>({firstFile.toStdString(), "c"}));
    }

    void refusesACameraWithoutSelectorEntries()
    {
        QSignalSpy closeRequests(panel.get(), &RVKFileAccess::cameraCloseRequested);
        // The FT-0 model offers no selector entries, so Init must refuse it.
        const QString id = sim->addModelFile("DEV_T0_1", "FT-0.xml");
        RVCamera* camera = sim->open(id);
        QVERIFY(camera);
        // The QPointer turns null once the camera object is deleted, which shows when the panel
        // lets it go.
        QPointer<RVCamera> held(camera);
        QVERIFY(!panel->Init(camera));
        QVERIFY(w<QLabel>("lblCameraName")->text().startsWith(camera->GetCameraName()));
        QVERIFY(held); // still the panel's until Reset
        QVERIFY(panel->Reset());
        QVERIFY(!held);
        QVERIFY(panel->Reset()); // nothing held: only the empty widgets are cleared
        QVERIFY(!panel->Init(nullptr));
        // Refusing a camera emits no close request.
        QCOMPARE(closeRequests.size(), 0);
    }

    void initReleasesTheCameraItHeld()
    {
        const QString first = addCamera();
        const QString second = addCamera({{"x.txt", "x"}});
        RVCamera* camera = sim->open(first);
        QPointer<RVCamera> held(camera);
        // Binding a second camera deletes the first one, which `held` shows by turning null.
        QVERIFY(panel->Init(camera));
        QVERIFY(bind(second));
        QVERIFY(!held);
        // The second camera's four kEntries fill the combo, and its one file is listed.
        QCOMPARE(w<QComboBox>("comboBox")->count(), 4);
        QCOMPARE(listedNames(), QStringList{"x.txt"});
        // The first camera was closed: it opens again.
        RVCamera* again = sim->open(first);
        QVERIFY(again);
        // The camera opened by the test is the test's to delete.
        delete again;
    }

    void uploadsFilesWithProgress()
    {
        const QString id = addCamera();
        QVERIFY(bind(id));
        // 3 × 65536 - 100 bytes, so the progress bar changes several times on the way to 100.
        const QByteArray big = patternBytes(3 * 65536 - 100, 1);
        const QByteArray small = "small file\n";
        QVERIFY(writeLocal(dir.filePath("big.bin"), big));
        QVERIFY(writeLocal(dir.filePath("small.txt"), small));

        QStringList labels;
        QList<int> values;
        auto* label = w<QLabel>("lblFileOperation");
        auto* bar = w<QProgressBar>("fileAccessProgressBar");
        // Records the operation label's text at every progress change, to check which file the
        // label named while the bar moved.
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            values << value;
            labels << label->text();
        });

        dialogs->openFiles.enqueue({dir.filePath("big.bin"), dir.filePath("small.txt")});
        button("btnUpload")->click();
        // While the upload runs, Save and the entry combo are disabled but Close Camera stays
        // enabled.
        QCOMPARE(dialogs->captions.last(), QString("Upload Files"));
        QVERIFY(!button("btnSave")->isEnabled());
        QVERIFY(!w<QComboBox>("comboBox")->isEnabled());
        QVERIFY(button("btnCloseCamera")->isEnabled());
        waitForTask();

        QCOMPARE(cameraFile(id, "Userfile", "big.bin"), big);
        QCOMPARE(cameraFile(id, "Userfile", "small.txt"), small);
        QCOMPARE(logLines,
                 QStringList({QString("I|Upload Local Map 'big.bin': %1 bytes written.").arg(big.size()),
                              QString("I|Upload Local Map 'small.txt': %1 bytes written.")
                                  .arg(small.size())}));
        // After the upload the list is read again and shows both new files.
        QCOMPARE(listedNames(), QStringList({"big.bin", "small.txt"}));
        QVERIFY(!values.isEmpty());
        QCOMPARE(labels.first(), QString("Write: big.bin"));
        QVERIFY(values.contains(100));
        QVERIFY(!bar->isVisibleTo(panel.get())); // the list refresh hides it again
        // The folder remembered is the one that held the uploaded files.
        QCOMPARE(RVKSettings::getInstance()
                     ->Get("Directory", "fileAccessFileDir", QVariant())
                     .toString(),
                 QFileInfo(dir.filePath("big.bin")).absolutePath());
    }

    void keepsLongAndNonAsciiNamesAsWritten()
    {
        const QString id = addCamera();
        QVERIFY(bind(id));
        QString longName;
        // Adds two-byte 'ü' characters while two more still fit in 255 bytes, ending at 254 bytes
        // (127 characters). The third name is 251 blanks plus ".txt", exactly 255 bytes.
        while (longName.toUtf8().size() + 2 <= 255)
            longName += QChar(0x00FC); // two bytes each
        const QStringList names = {QString::fromUtf8("Prüfplan 東京.cfg"), longName,
                                   QString(251, ' ') + ".txt"};
        QStringList paths;
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(writeLocal(dir.filePath(names[i]), patternBytes(1000 + i, i)));
            paths << dir.filePath(names[i]);
        }
        dialogs->openFiles.enqueue(paths);
        button("btnUpload")->click();
        waitForTask();
        QCOMPARE(logLines.filter("E|"), QStringList());
        // The failure message shows only the first 20 characters of the long names.
        for (const QString& name : names)
            QVERIFY2(listedNames().contains(name), qPrintable(name.left(20)));

        QTemporaryDir target(dir.filePath("names-XXXXXX"));
        // All three come down again into a fresh folder, and each must match the bytes it went up
        // with.
        select(names);
        dialogs->folders.enqueue(target.path());
        button("btnSave")->click();
        waitForTask();
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(readLocal(target.filePath(names[i])), patternBytes(1000 + i, i));
    }

    // A broken upload stops the upload, and what it left on the camera under the full name (the
    // old version is gone once the camera file was opened for writing) is deleted again.
    void anUploadFaultStopsTheUpload_data()
    {
        // A fault of -1 stands for a persistent failure to read FilesystemFreeSize rather than an
        // execute fault. Its capacity of 65536 + 100 bytes is too small for the 2 × 65536 + 5 byte
        // upload.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("argument");
        QTest::addColumn<qint64>("capacity");
        QTest::newRow("first chunk") << int(KstSim::FeatureFault::Chunk) << 1 << qint64(536870912);
        QTest::newRow("second chunk") << int(KstSim::FeatureFault::Chunk) << 2 << qint64(536870912);
        // A camera that tells its free storage has the file refused before it opens its own.
        QTest::newRow("storage full, free size untold") << -1 << 0 << qint64(65536 + 100);
        QTest::newRow("close") << int(KstSim::FeatureFault::CloseFile) << 0 << qint64(536870912);
    }

    void anUploadFaultStopsTheUpload()
    {
        QFETCH(int, fault);
        QFETCH(int, argument);
        QFETCH(qint64, capacity);
        const QString id = addCamera({}, capacity);
        // An older version that the upload replaces.
        QVERIFY(KstSim::WriteCameraFile(plainId(id), "Userfile", "one.bin", bytesOf("old")));
        QVERIFY(bind(id));
        QVERIFY(writeLocal(dir.filePath("one.bin"), patternBytes(2 * 65536 + 5)));
        QVERIFY(writeLocal(dir.filePath("two.bin"), "two"));
        // Execute faults fire once, at the chunk given by `argument`. The free-size fault stays
        // for every read.
        if (fault >= 0)
            KstSim::InjectFeatureFault(plainId(id), "FileOperationExecute",
                                       KstSim::FeatureFault(fault), KstErrorOther, KstSim::Once,
                                       argument);
        else
            KstSim::InjectFeatureFault(plainId(id), "FilesystemFreeSize", KstSim::FeatureFault::Get,
                                       KstErrorOther, KstSim::Persistent);
        dialogs->openFiles.enqueue({dir.filePath("one.bin"), dir.filePath("two.bin")});
        button("btnUpload")->click();
        waitForTask();

        // Exactly one line is logged: one.bin failed and two.bin was never tried.
        QCOMPARE(logLines.size(), 1);
        QVERIFY2(logLines.first().startsWith("E|Upload Local Map 'one.bin' failed: "),
                 qPrintable(logLines.first()));
        QVERIFY2(logLines.first().endsWith(" bytes written. The incomplete camera file was removed."),
                 qPrintable(logLines.first()));
        // The second file is not tried, and no truncated "one.bin" is listed as a good one.
        QCOMPARE(listedNames(), QStringList());
        // The controls are enabled again after the failure.
        QVERIFY(button("btnUpload")->isEnabled());
        QVERIFY(w<QComboBox>("comboBox")->isEnabled());
    }

    // A camera that cannot delete a single-file entry keeps the broken upload: the line says so.
    void anIncompleteCameraFileThatStaysIsNamed()
    {
        const QString entries = "<File entry=\"Settings\" modes=\"ReadWrite\"/>";
        std::string model = fileAccessModel(entries);
        // Changes the model's `filename="true"` (15 characters) to "false". The camera then has no
        // file name to delete the single file by.
        model.replace(model.find("filename=\"true\""), 15, "filename=\"false\"");
        const std::string id = "DEV_FAT_NONAME_" + std::to_string(++cameraCount);
        QVERIFY(bind(sim->add(id, model)));
        QCOMPARE(w<QComboBox>("comboBox")->currentText(), QString("Settings"));
        QVERIFY(writeLocal(dir.filePath("settings.cfg"), patternBytes(3 * 65536)));
        // The second chunk fails, so exactly one 65536-byte chunk was written, which is what the
        // line and the stored size show.
        KstSim::InjectFeatureFault(id, "FileOperationExecute", KstSim::FeatureFault::Chunk,
                                   KstErrorOther, KstSim::Once, 2);
        dialogs->files.enqueue(dir.filePath("settings.cfg"));
        button("btnUpload")->click();
        waitForTask();
        QCOMPARE(logLines,
                 QStringList{"E|Upload Local Map 'settings.cfg' failed: 65536 bytes written. The "
                             "camera file is incomplete: the camera did not remove it."});
        std::vector<uint8_t> kept;
        // A single-file entry is read with an empty file name.
        QVERIFY(KstSim::ReadCameraFile(id, "Settings", "", kept));
        QCOMPARE(kept.size(), size_t(65536));
    }

    // A chosen file that is no regular file, or larger than the camera can store, is refused
    // before anything of it is read and before the camera file is opened: the camera keeps what
    // it held, the line says why, the other chosen files still go up, and a firmware upload
    // ends as a failed one, without a reset. A FIFO used to hold the one transfer for good.
    void uploadsOnlyRegularFilesTheCameraCanStore_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("chosen");
        // Three entries times five kinds of chosen file make fifteen rows.
        for (const QString entry : {"Userfile", "Settings", "Firmware"})
            for (const QString chosen : {"fifo", "folder", "device", "too large", "empty"})
                QTest::newRow(qPrintable(entry + ": " + chosen)) << entry << chosen;
    }

    void uploadsOnlyRegularFilesTheCameraCanStore()
    {
        QFETCH(QString, entry);
        QFETCH(QString, chosen);
        const qint64 capacity = 1048576;
        // A capacity of 1 MiB holds x.bin ("old x", 5 bytes). The Settings entry gets "old
        // settings" (12 bytes) next, so both can be checked as untouched afterwards.
        const QString id = addCamera({{"x.bin", "old x"}}, capacity);
        QVERIFY(KstSim::WriteCameraFile(plainId(id), "Settings", "", bytesOf("old settings")));
        QVERIFY(bind(id));
        selectEntry(entry);

        QTemporaryDir local(dir.filePath("chosen-XXXXXX"));
        QString path = local.filePath("x.bin");
        // The default refusal text, used for the FIFO and the folder. The other kinds set their
        // own.
        QString refusal = QString("'%1' is not a regular file.").arg(path);
        if (chosen == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (chosen == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (chosen == "device") {
            // A system character device, only chosen and refused here: nothing of it is read.
            path = "/dev/zero";
            refusal = "'/dev/zero' is not a regular file.";
        } else if (chosen == "empty") {
            QVERIFY(writeLocal(path, QByteArray()));
            refusal = QString("'%1' is empty.").arg(path);
        } else {
            // Beyond the free storage plus the file it replaces; firmware beyond its own bound.
            // Stored: x.bin 5 bytes, Settings 12, and in the list a.bin's 3 once it went up.
            const qint64 limit = entry == "Firmware" ? qint64(256) << 20
                : entry == "Settings"                ? capacity - (5 + 12) + 12
                                                     : capacity - (5 + 12 + 3) + 5;
            // Limits: Firmware 256 MiB. Settings 1048576 - 17 + 12 = 1048571, since its own 12
            // bytes come back. Userfile 1048576 - 20 + 5 = 1048561, since a.bin's 3 bytes are
            // already stored and x.bin's 5 come back.
            QFile large(path);
            // resize makes the file one byte over the limit without writing its contents.
            QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(limit + 1));
            large.close();
            refusal = QString("'%1' holds %2 bytes, more than the %3 bytes such a file can hold.")
                          .arg(path)
                          .arg(limit + 1)
                          .arg(limit);
        }
        const QString name = QFileInfo(path).fileName();
        QStringList paths{path};
        // The refused file sits between two good ones, so the upload has to carry on past it.
        if (entry == "Userfile") {
            QVERIFY(writeLocal(local.filePath("a.bin"), "aaa"));
            QVERIFY(writeLocal(local.filePath("b.bin"), "bbb"));
            paths = QStringList{local.filePath("a.bin"), path, local.filePath("b.bin")};
        }
        QSignalSpy resets(panel.get(), &RVKFileAccess::deviceReset);
        // The log is cleared so the count of Open operations below covers only this upload.
        KstSim::ClearOperationLog(plainId(id));
        if (entry == "Userfile") {
            dialogs->openFiles.enqueue(paths);
            button("btnUpload")->click();
        } else {
            dialogs->files.enqueue(path);
            button(entry == "Firmware" ? "btnFirwUpgrade" : "btnUpload")->click();
        }
        // Should the FIFO hold the task, a writer that comes and goes frees it, so that the
        // test fails instead of hanging.
        const bool ended = QTest::qWaitFor([this] { return !panel->taskRunning(); }, WaitBound::kMs);
        if (!ended && chosen == "fifo") {
            // Opening the FIFO read-write and non-blocking does not wait for another end. Closing
            // it at once lets an open or read blocked on the FIFO return.
            const int writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        // Any task freed above ends here before the checks. `ended` still records whether it had
        // been held.
        waitForTask();
        QVERIFY2(ended, "the upload was held by the chosen file");

        const QString refused = QString("E|Upload Local Map '%1' failed: 0 bytes written. %2")
                                    .arg(name, refusal);
        const std::vector<std::string> operations = KstSim::OperationLog(plainId(id));
        // Counts the camera files opened: two for a.bin and b.bin, and none where the only chosen
        // file was refused.
        const auto opens =
            std::count(operations.begin(), operations.end(), "Run FileOperationExecute Open");
        if (entry == "Userfile") {
            QCOMPARE(logLines, QStringList({"I|Upload Local Map 'a.bin': 3 bytes written.", refused,
                                            "I|Upload Local Map 'b.bin': 3 bytes written."}));
            QCOMPARE(opens, 2);
            QCOMPARE(KstSim::CameraFileNames(plainId(id), "Userfile"),
                     std::vector<std::string>({"a.bin", "b.bin", "x.bin"}));
            QCOMPARE(cameraFile(id, "Userfile", "b.bin"), QByteArray("bbb"));
        } else {
            QCOMPARE(logLines, QStringList{refused});
            QCOMPARE(opens, 0);
            QCOMPARE(KstSim::CameraFileNames(plainId(id), "Userfile"),
                     std::vector<std::string>{"x.bin"});
        }
        QCOMPARE(cameraFile(id, "Userfile", "x.bin"), QByteArray("old x"));
        QCOMPARE(cameraFile(id, "Settings", ""), QByteArray("old settings"));
        // The Firmware entry holds nothing before and after: a refused firmware file is never
        // written.
        QVERIFY(cameraFile(id, "Firmware", "").isEmpty());
        if (entry == "Firmware") {
            // A refused firmware file ends like any failed firmware upload: the error box, no
            // DeviceReset and no deviceReset signal.
            QCOMPARE(dialogs->messages,
                     QStringList{"Firmware Update|<p align='center'>Errors occured during "
                                 "firmware update<br>"});
            QVERIFY(!hasLogLine(id, "Run DeviceReset"));
            QCOMPARE(resets.size(), 0);
        }
        QVERIFY(w<QComboBox>("comboBox")->isEnabled());
    }

    void anUnplugDuringAnUploadFailsIt()
    {
        const QString id = startPendingUpload({"late.bin"});
        QVERIFY(!id.isEmpty());
        // The camera is unplugged while the upload still waits for a thread, so it runs against a
        // missing camera.
        QVERIFY(KstSim::Unplug(plainId(id)));
        openPool();
        waitForTask();
        QCOMPARE(logLines.size(), 1);
        QVERIFY(logLines.first().startsWith("E|Upload Local Map 'late.bin' failed: "));
        QVERIFY(KstSim::Plug(plainId(id)));
        // After the camera is plugged back in, nothing from the failed upload is stored.
        QVERIFY(KstSim::CameraFileNames(plainId(id), "Userfile").empty());
        // Waits for the pool to finish so no task from this test runs into the next.
        QThreadPool::globalInstance()->waitForDone();
    }

    void anUnplugDuringADownloadKeepsTheLocalFile()
    {
        const QString id = addCamera({{"held.bin", patternBytes(4 * 65536, 6)}});
        QVERIFY(bind(id));
        QTemporaryDir target(dir.filePath("unplug-XXXXXX"));
        // The local file the download would replace. The Yes answer agrees to replace it.
        QVERIFY(writeLocal(target.filePath("held.bin"), "local copy"));
        occupyPool();
        select({"held.bin"});
        dialogs->answers.enqueue(QMessageBox::Yes);
        dialogs->folders.enqueue(target.path());
        button("btnSave")->click();
        // Unplugged after the click but before the held pool lets the download start.
        QVERIFY(KstSim::Unplug(plainId(id)));
        openPool();
        waitForTask();
        QCOMPARE(readLocal(target.filePath("held.bin")), QByteArray("local copy"));
        // With hidden entries included, the folder holds only held.bin, so no temporary or partial
        // file was left beside it.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"held.bin"});
        QCOMPARE(logLines, QStringList{QString("E|Download device file 'held.bin' failed. The camera "
                                               "did not open its file for reading. '%1' was left "
                                               "as it was.")
                                           .arg(target.filePath("held.bin"))});
        QVERIFY(KstSim::Plug(plainId(id)));
        QThreadPool::globalInstance()->waitForDone();
    }

    void downloadsWithReplaceOrSkip_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QStringList>("replaced");

        // The summary text counts the two existing files. The per-file text takes the name through
        // %1.
        const QString summary = "Replace or Skip Files|Destination has 2 files with the same "
                                "name.\nReplace all files in the destination?\n";
        const QString perFile = "Replace or Skip Files|Replace the file %1 in the destination";
        QTest::newRow("cancel keeps both")
            << QStringList{"a", "b"} << QList<int>{QMessageBox::Cancel} << QStringList{summary}
            << QStringList{};
        QTest::newRow("no to all, then yes and no")
            << QStringList{"a", "b"} << QList<int>{QMessageBox::NoToAll, QMessageBox::Yes,
                                                   QMessageBox::No}
            << QStringList{summary, perFile.arg("a"), perFile.arg("b")} << QStringList{"a"};
        QTest::newRow("no to all, then cancel")
            << QStringList{"a", "b"} << QList<int>{QMessageBox::NoToAll, QMessageBox::Cancel}
            << QStringList{summary, perFile.arg("a")} << QStringList{};
        QTest::newRow("yes replaces all")
            << QStringList{"a", "b"} << QList<int>{QMessageBox::Yes} << QStringList{summary}
            << QStringList{"a", "b"};
        QTest::newRow("one existing: only its question")
            << QStringList{"b"} << QList<int>{QMessageBox::Yes} << QStringList{perFile.arg("b")}
            << QStringList{"b"};
    }

    void downloadsWithReplaceOrSkip()
    {
        QFETCH(QStringList, existing);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QStringList, replaced);

        const QByteArray bigC = patternBytes(2 * 65536 + 17, 3);
        // c is 2 × 65536 + 17 bytes and never exists locally, so it always comes down.
        const QString id = addCamera({{"a", "camera a"}, {"b", "camera b"}, {"c", bigC}});
        QVERIFY(bind(id));
        QTemporaryDir target(dir.filePath("download-XXXXXX"));
        for (const QString& name : existing)
            QVERIFY(writeLocal(target.filePath(name), "local " + name.toUtf8()));

        select({"a", "b", "c"});
        for (int answer : answers)
            dialogs->answers.enqueue(QMessageBox::StandardButton(answer));
        dialogs->folders.enqueue(target.path());
        button("btnSave")->click();
        waitForTask();

        QCOMPARE(dialogs->messages, questions);
        QCOMPARE(readLocal(target.filePath("c")), bigC);
        for (const QString& name : {QString("a"), QString("b")}) {
            // A name ends up with the camera's content when it did not exist locally or the
            // answers replaced it. Otherwise the local content is kept.
            const QByteArray expected = !existing.contains(name) || replaced.contains(name)
                ? "camera " + name.toUtf8()
                : "local " + name.toUtf8();
            QCOMPARE(readLocal(target.filePath(name)), expected);
        }
        // Replacing or skipping logs nothing.
        QVERIFY(logLines.isEmpty());
        // The folder remembered is the one holding the chosen folder.
        QCOMPARE(RVKSettings::getInstance()
                     ->Get("Directory", "fileAccessFileDir", QVariant())
                     .toString(),
                 QFileInfo(target.path()).absolutePath());
    }

    void aFolderChosenWithNothingSelectedIsRemembered()
    {
        const QString id = addCamera({{"a", "1"}});
        QVERIFY(bind(id));
        QTemporaryDir target(dir.filePath("empty-XXXXXX"));
        list()->clearSelection();
        dialogs->folders.enqueue(target.path());
        button("btnSave")->click();
        // With nothing selected, no task starts and Save stays enabled, but the chosen folder's
        // parent is still remembered below.
        QVERIFY(!panel->taskRunning());
        QVERIFY(button("btnSave")->isEnabled());
        QVERIFY(QDir(target.path()).isEmpty());
        QCOMPARE(RVKSettings::getInstance()
                     ->Get("Directory", "fileAccessFileDir", QVariant())
                     .toString(),
                 QFileInfo(target.path()).absolutePath());
    }

    // Every failed download says so; the file it was to replace stays as it was, and nothing
    // half-written is left beside it.
    void aFailedDownloadIsReportedAndKeepsTheLocalFile_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("argument");
        // The kept text is the sentence LocalNodes gives for a local file left as it was.
        QTest::addColumn<QString>("why"); // %1: the local path
        const QString kept = LocalNodes::keptText();
        QTest::newRow("camera: second chunk") << "camera" << int(KstSim::FeatureFault::Chunk) << 2
                                              << "The camera file could not be read." + kept;
        QTest::newRow("camera: close") << "camera" << int(KstSim::FeatureFault::CloseFile) << 0
                                       << "The camera did not close its file." + kept;
        // The "disk full" case is staged with a file-size limit below, so the write fails with
        // EFBIG, "File too large".
        QTest::newRow("disk full") << "disk full" << 0 << 0
                                   << "'%1' could not be written: File too large." + kept;
        QTest::newRow("folder gone")
            << "folder gone" << 0 << 0
            << "'%1' could not be opened for writing: No such file or directory. Nothing was "
               "written to '%1'.";
    }

    void aFailedDownloadIsReportedAndKeepsTheLocalFile()
    {
        QFETCH(QString, cause);
        QFETCH(int, fault);
        QFETCH(int, argument);
        QFETCH(QString, why);
        const QString id = addCamera({{"map.bin", patternBytes(3 * 65536, 5)}});
        QVERIFY(bind(id));
        QTemporaryDir target(dir.filePath("keep-XXXXXX"));
        QVERIFY(writeLocal(target.filePath("map.bin"), "precious"));
        // Wrapped in a lambda because a Once fault is used up by the folder download and must be
        // armed again for Save As.
        const auto injectFault = [&] {
            if (cause == "camera")
                KstSim::InjectFeatureFault(plainId(id), "FileOperationExecute",
                                           KstSim::FeatureFault(fault), KstErrorOther,
                                           KstSim::Once, argument);
        };

        // A full disk: writes past 100000 bytes fail as they do on a full file system.
        struct rlimit before {};
        // Saves the old size limit. SIGXFSZ is ignored so that a write past the limit fails with
        // an error instead of ending the process.
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (cause == "disk full") {
            struct rlimit limited = before;
            // 100000 bytes is less than the 3 × 65536 = 196608 bytes of map.bin, so the download
            // fails partway.
            limited.rlim_cur = 100000;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }

        injectFault();
        select({"map.bin"});
        dialogs->answers.enqueue(QMessageBox::Yes);
        dialogs->folders.enqueue(target.path());
        // The pool is held so the folder can be removed after the click but before the download
        // runs.
        occupyPool();
        button("btnSave")->click();
        if (cause == "folder gone")
            QVERIFY(target.remove());
        openPool();
        waitForTask();
        // The limit and the handler are restored before any check can return early and leave them
        // in place.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);

        const QString path = target.path() + "/map.bin";
        QCOMPARE(logLines,
                 QStringList{"E|Download device file 'map.bin' failed. " + why.arg(path)});
        // With the folder gone, its absence is all there is to check.
        if (cause == "folder gone") {
            QVERIFY(!QFileInfo::exists(target.path()));
            return;
        }
        QCOMPARE(readLocal(path), QByteArray("precious"));
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"map.bin"});
        if (cause != "camera")
            return;

        // Save As reports the failure too.
        logLines.clear();
        injectFault();
        const QRect rect = list()->visualItemRect(list()->topLevelItem(0));
        dialogs->files.enqueue(path);
        // prepareMenu on the first row opens the context menu, and the scripted dialogs pick Save
        // As, which writes to the queued path.
        panel->prepareMenu(rect.center());
        waitForTask();
        QCOMPARE(readLocal(path), QByteArray("precious"));
        QCOMPARE(logLines.size(), 1);
        // The Save As line carries no file name between "file" and "failed", hence the two blanks.
        QVERIFY2(logLines.first().startsWith("E|Download device file  failed: "),
                 qPrintable(logLines.first()));
        QVERIFY2(logLines.first().endsWith(" bytes written. " + why.arg(path)),
                 qPrintable(logLines.first()));
    }

    // A download, by Save As or into a folder, writes what the user chose as what it is: a file
    // is replaced whole, a device written as it is, and a pipe or a socket (also behind a link)
    // is refused. An empty camera file replaces nothing. The node stays what it was, and a
    // failure says why. Devices are the test's own, never the system's.
    void aDownloadKeepsWhatItLandsOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("why"); // %1: the local path; empty: downloaded
        const QString kept = LocalNodes::keptText();
        const QString refused = LocalNodes::refusedText();
        const QString full = LocalNodes::fullText();
        // Every node kind is tried both directly and through a symbolic link.
        for (const bool link : {false, true}) {
            const QString behind = link ? ", behind a link" : "";
            // /dev/null-like and /dev/full-like devices of the test's own, plus a pipe and a
            // socket. An empty `why` means the download must succeed.
            QTest::newRow(qPrintable("device that takes all" + behind)) << "null" << link << 70000 << "";
            QTest::newRow(qPrintable("device that takes nothing" + behind)) << "full" << link << 70000 << full;
            QTest::newRow(qPrintable("pipe" + behind)) << "fifo" << link << 70000 << refused;
            QTest::newRow(qPrintable("socket" + behind)) << "socket" << link << 70000 << refused;
        }
        QTest::newRow("empty camera file over a file")
            << "file" << false << 0 << "The camera file is empty." + kept;
    }

    void aDownloadKeepsWhatItLandsOn()
    {
        QFETCH(QString, kind);
        QFETCH(bool, link);
        QFETCH(int, size);
        QFETCH(QString, why);
        const QByteArray content = patternBytes(size, 2);
        const QString id = addCamera({{"node", content}});
        QVERIFY(bind(id));
        QTemporaryDir target(dir.filePath("lands-XXXXXX"));
        // With a link, the node is made as "real" and "node" links to it, so the download path
        // goes through the link.
        const QString node = target.filePath(link ? "real" : "node");
        if (kind == "file")
            QVERIFY(writeLocal(node, "precious"));
        else
            LOCAL_NODE_OR_SKIP(kind, node);
        const mode_t type = LocalNodes::type(node);
        const QString path = target.filePath("node");
        if (link)
            QVERIFY(QFile::link(node, path));
        // After each route, the node keeps its type, a link stays a link, a plain file keeps its
        // content, and no other entry appears in the folder.
        const auto check = [&] {
            QCOMPARE(LocalNodes::type(node), type);
            QCOMPARE(QFileInfo(path).isSymLink(), link);
            if (kind == "file")
                QCOMPARE(readLocal(node), QByteArray("precious"));
            QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                   | QDir::NoDotAndDotDot),
                     link ? QStringList({"node", "real"}) : QStringList{"node"});
        };

        // Save As from the context menu.
        dialogs->files.enqueue(path);
        panel->prepareMenu(list()->visualItemRect(list()->topLevelItem(0)).center());
        waitForTask();
        check();
        // Writing to the device that takes everything succeeds with all bytes. Every other case
        // fails with 0 bytes written.
        QCOMPARE(logLines,
                 QStringList{why.isEmpty()
                                 ? QString("I|Download device file successful: %1 bytes written.")
                                       .arg(size)
                                 : "E|Download device file  failed: 0 bytes written. "
                                     + why.arg(path)});

        // Download Selected Files into the folder that holds it.
        logLines.clear();
        select({"node"});
        dialogs->answers.enqueue(QMessageBox::Yes);
        dialogs->folders.enqueue(target.path());
        button("btnSave")->click();
        waitForTask();
        check();
        QCOMPARE(logLines, why.isEmpty() ? QStringList()
                                         : QStringList{"E|Download device file 'node' failed. "
                                                       + why.arg(path)});
    }

    void savesAsFromTheContextMenu()
    {
        const QByteArray content = patternBytes(70000, 9);
        const QString id = addCamera({{"first.txt", "1"}, {"second.bin", content}});
        QVERIFY(bind(id));
        select({"first.txt"});

        // Outside any entry: selection cleared, no menu.
        panel->prepareMenu(QPoint(5, list()->viewport()->height() - 2));
        QVERIFY(list()->selectedItems().isEmpty());
        QVERIFY(dialogs->menus.isEmpty());

        const QRect rect = list()->visualItemRect(list()->topLevelItem(1));
        const QString target = dir.filePath("saved/second copy.bin");
        QDir().mkpath(dir.filePath("saved"));
        dialogs->files.enqueue(target);
        panel->prepareMenu(rect.center());
        // The only menu shown offers Save As, and its file dialog is captioned "Download File As".
        QCOMPARE(dialogs->menus, QStringList{"&Save As..."});
        QCOMPARE(dialogs->captions.last(), QString("Download File As"));
        waitForTask();
        QCOMPARE(readLocal(target), content);
        QCOMPARE(logLines,
                 QStringList{QString("I|Download device file successful: %1 bytes written.")
                                 .arg(content.size())});
        // Save As remembers the folder holding the chosen file itself, unlike a folder download,
        // which remembers the chosen folder's parent.
        QCOMPARE(RVKSettings::getInstance()
                     ->Get("Directory", "fileAccessFileDir", QVariant())
                     .toString(),
                 dir.filePath("saved"));
    }

    void singleFileModeDownloadsByTheSelectorAlone()
    {
        const QString id = addCamera({{"listed.txt", "listed"}});
        QVERIFY(KstSim::WriteCameraFile(plainId(id), "Settings", "", bytesOf("settings bytes")));
        QVERIFY(bind(id));

        // The context menu leaves a list entry's name behind ...
        dialogs->pickMenuAction = false;
        panel->prepareMenu(list()->visualItemRect(list()->topLevelItem(0)).center());
        QCOMPARE(dialogs->menus.size(), 1);

        // ... which the single-file entry's download does not use.
        selectEntry("Settings");
        KstSim::ClearOperationLog(plainId(id));
        dialogs->files.enqueue(dir.filePath("settings.out"));
        button("btnSave")->click();
        waitForTask();
        QCOMPARE(readLocal(dir.filePath("settings.out")), QByteArray("settings bytes"));
        // The operation log shows the camera's Filename was set to the entry's own name and never
        // to the listed file's.
        QVERIFY(hasLogLine(id, "Set Filename=Settings"));
        QVERIFY(!hasLogLine(id, "Set Filename=listed.txt"));

        // Upload into the single file.
        QVERIFY(writeLocal(dir.filePath("new settings.cfg"), "new settings"));
        dialogs->files.enqueue(dir.filePath("new settings.cfg"));
        button("btnUpload")->click();
        // The single-file upload asks through a dialog captioned "Upload file".
        QCOMPARE(dialogs->captions.last(), QString("Upload file"));
        waitForTask();
        QCOMPARE(cameraFile(id, "Settings", ""), QByteArray("new settings"));
    }

    void deletesSelectedFiles()
    {
        const QString id = addCamera({{"a", "1"}, {"b", "2"}, {"c", "3"}});
        QVERIFY(bind(id));

        // Nothing selected: no question, the list comes back.
        button("btnDelete")->click();
        QVERIFY(dialogs->messages.isEmpty());
        QVERIFY(button("btnDelete")->isEnabled());

        select({"a"});
        dialogs->answers.enqueue(QMessageBox::No);
        button("btnDelete")->click();
        // The question speaks of "this file" for one selected file and of "the selected files" for
        // several.
        QCOMPARE(dialogs->messages.last(),
                 QString("Delete Files|Are you sure you want to delete this file?\n"));
        QCOMPARE(listedNames(), QStringList({"a", "b", "c"}));

        select({"a", "c"});
        dialogs->answers.enqueue(QMessageBox::Yes);
        button("btnDelete")->click();
        QCOMPARE(dialogs->messages.last(),
                 QString("Delete Files|Are you sure you want to delete the selected files?\n"));
        QCOMPARE(listedNames(), QStringList{"b"});
        QCOMPARE(KstSim::CameraFileNames(plainId(id), "Userfile"), std::vector<std::string>{"b"});
        QVERIFY(button("btnUpload")->isEnabled());
    }

    void refusesHostileCameraFileNames()
    {
        const QString id = addCamera({{"", "empty"},
                                      {".", "dot"},
                                      {"..", "dots"},
                                      {"../escape.txt", "escape"},
                                      {"sub/inner.txt", "inner"},
                                      {"plain.txt", "plain"}});
        QVERIFY(bind(id));
        // The nameless file is not listed at all.
        QCOMPARE(list()->topLevelItemCount(), 5);
        QTemporaryDir outer(dir.filePath("outer-XXXXXX"));
        const QString target = outer.filePath("target");
        QVERIFY(QDir().mkpath(target));

        list()->selectAll();
        dialogs->folders.enqueue(target);
        button("btnSave")->click();
        waitForTask();

        // Only plain.txt lands in the target. The outer folder still holds just the target, so
        // nothing was written beside or above it.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"plain.txt"});
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"target"});
        QCOMPARE(readLocal(QDir(target).filePath("plain.txt")), QByteArray("plain"));
        // Each of the four other names ".", "..", "../escape.txt" and "sub/inner.txt" is refused
        // with its own error line.
        QCOMPARE(logLines.size(), 4);
        for (const QString& line : logLines)
            QVERIFY2(line.startsWith("E|Camera file name '") && line.endsWith("no plain file name."),
                     qPrintable(line));
        QVERIFY(logLines.contains("E|Camera file name '../escape.txt' refused: it is no plain file name."));
    }

    // While one transfer runs, no other starts, whichever way it is asked for; the first ends
    // as usual, its end handled and the camera still serving.
    void startsNoSecondTransferWhileOneRuns_data()
    {
        QTest::addColumn<QString>("first");
        QTest::newRow("upload") << "upload";
        QTest::newRow("download selected") << "download";
        QTest::newRow("save as") << "save as";
        QTest::newRow("firmware") << "firmware";
    }

    void startsNoSecondTransferWhileOneRuns()
    {
        QFETCH(QString, first);
        // The seeded a.bin and the upload span several 65536-byte steps, so neither is done in one
        // step.
        const QByteArray seeded = patternBytes(5 * 65536 + 7, 2);
        const QString id = addCamera({{"a.bin", seeded}});
        QVERIFY(bind(id));
        KstSim::SetDeviceResetBehaviour(plainId(id), 100);
        const QByteArray upload = patternBytes(16 * 65536 + 3, 8);
        QVERIFY(writeLocal(dir.filePath("first.bin"), upload));
        QVERIFY(writeLocal(dir.filePath("first.vx3"), upload));
        QVERIFY(writeLocal(dir.filePath("second.bin"), "second"));
        QTemporaryDir target(dir.filePath("one-XXXXXX"));
        QAction* saveAs = nullptr;
        // Finds the panel's own Save As action, so the action can be triggered directly as one
        // more way in.
        for (QAction* action : panel->findChildren<QAction*>())
            if (action->text() == "&Save As...")
                saveAs = action;
        QVERIFY(saveAs);
        const auto itemCenter = [this] {
            return list()->visualItemRect(list()->topLevelItem(0)).center();
        };
        // Sends a real context menu event to the list's viewport, the way a mouse or keyboard
        // would.
        const auto contextMenu = [&](QContextMenuEvent::Reason reason) {
            QContextMenuEvent event(reason, itemCenter());
            QApplication::sendEvent(list()->viewport(), &event);
        };

        // The list's menu is a way in while nothing runs.
        dialogs->pickMenuAction = false;
        // While nothing runs, the menu opens. This shows that the later count of menus would grow
        // if a route still got through.
        contextMenu(QContextMenuEvent::Mouse);
        QCOMPARE(dialogs->menus.size(), 1);
        dialogs->pickMenuAction = true;

        // The pool is held before the first transfer starts, so it is still running while every
        // other way is tried.
        occupyPool();
        if (first == "upload") {
            dialogs->openFiles.enqueue({dir.filePath("first.bin")});
            button("btnUpload")->click();
        } else if (first == "download") {
            select({"a.bin"});
            dialogs->folders.enqueue(target.path());
            button("btnSave")->click();
        } else if (first == "save as") {
            dialogs->files.enqueue(target.filePath("a.bin"));
            panel->prepareMenu(itemCenter());
        } else {
            selectEntry("Firmware");
            dialogs->files.enqueue(dir.filePath("first.vx3"));
            button("btnFirwUpgrade")->click();
        }
        QVERIFY(panel->taskRunning());
        const QFuture<bool> running = panel->currentTask();
        const int captions = dialogs->captions.size();
        const int menus = dialogs->menus.size();

        // Every way in, each with an answer ready should it ask.
        select({"a.bin"});
        // Eight of every answer are queued, so a route that did open a dialog would not block. The
        // counts below show that none opened.
        for (int i = 0; i < 8; ++i) {
            dialogs->openFiles.enqueue({dir.filePath("second.bin")});
            dialogs->files.enqueue(dir.filePath("second.bin"));
            dialogs->folders.enqueue(target.path());
            dialogs->answers.enqueue(QMessageBox::Yes);
        }
        const QList<const char*> buttons = {"btnUpload", "btnSave", "btnDelete", "btnFirwUpgrade"};
        for (const char* name : buttons) {
            button(name)->click();
            // A space-key press is a second way to click each button.
            QTest::keyClick(button(name), Qt::Key_Space);
        }
        contextMenu(QContextMenuEvent::Mouse);
        contextMenu(QContextMenuEvent::Keyboard);
        saveAs->trigger();
        panel->on_btnUpload_clicked();
        panel->on_btnSave_clicked();
        panel->on_btnDelete_clicked();
        panel->on_btnFirwUpgrade_clicked();
        panel->saveFileAs();
        panel->prepareMenu(itemCenter());
        // No new dialog caption, no new menu, the same task, no message, and all transfer buttons
        // disabled.
        QCOMPARE(dialogs->captions.size(), captions);
        QCOMPARE(dialogs->menus.size(), menus);
        QVERIFY(panel->currentTask() == running);
        QVERIFY(dialogs->messages.isEmpty());
        for (const char* name : buttons)
            QVERIFY2(!button(name)->isEnabled(), name);

        openPool();
        waitForTask();
        QVERIFY(running.isFinished());
        QCOMPARE(logLines.filter("E|"), QStringList());
        if (first == "upload") {
            QCOMPARE(cameraFile(id, "Userfile", "first.bin"), upload);
            QCOMPARE(listedNames(), QStringList({"a.bin", "first.bin"}));
        } else if (first == "firmware") {
            QCOMPARE(cameraFile(id, "Firmware", ""), upload);
            QCOMPARE(dialogs->messages.size(), 1);
            QVERIFY(dialogs->messages.first().contains("Firmware Update successful!"));
            QVERIFY(button("btnCloseCamera")->isEnabled());
        } else {
            QCOMPARE(readLocal(target.filePath("a.bin")), seeded);
            QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{"a.bin"});
        }
        // a.bin stays first on the camera and keeps its seeded bytes whatever the first transfer
        // was.
        QCOMPARE(KstSim::CameraFileNames(plainId(id), "Userfile").front(), std::string("a.bin"));
        QCOMPARE(cameraFile(id, "Userfile", "a.bin"), seeded);
        if (first != "firmware") {
            // The end was handled: the controls are back and the camera serves the next one.
            QVERIFY(button("btnUpload")->isEnabled() && button("btnSave")->isEnabled());
            QVERIFY(w<QComboBox>("comboBox")->isEnabled());
            QVERIFY(!w<QProgressBar>("fileAccessProgressBar")->isVisibleTo(panel.get()));
            // Drops the picks left over from the refused routes, so the next upload takes exactly
            // the one just queued.
            dialogs->openFiles.clear();
            dialogs->openFiles.enqueue({dir.filePath("second.bin")});
            button("btnUpload")->click();
            waitForTask();
            QCOMPARE(cameraFile(id, "Userfile", "second.bin"), QByteArray("second"));
        }
        KstSim::SetDeviceResetBehaviour(plainId(id), 300);
        QVERIFY(panel->Reset());
        QThreadPool::globalInstance()->waitForDone();
    }

    void resetWaitsForARunningTask()
    {
        // The same name twice, so the pending upload has two files still to go.
        const QString id = startPendingUpload({"wait.bin", "wait.bin"});
        QVERIFY(!id.isEmpty());
        QVERIFY(panel->taskRunning());
        // Reset succeeds while the pool still holds the task, and the task counts as finished once
        // Reset returns.
        QVERIFY(panel->Reset());
        QVERIFY(panel->currentTask().isFinished());
        openPool();
        QCOMPARE(w<QComboBox>("comboBox")->count(), 0);
        // The end is still handled, without a camera.
        waitForTask();
        // The task's end is handled after Reset without a camera: nothing is listed.
        QVERIFY(list()->topLevelItemCount() == 0);
        QThreadPool::globalInstance()->waitForDone();
    }

    void destructionWaitsForARunningTask()
    {
        const QString id = startPendingUpload({"gone.bin"});
        QVERIFY(!id.isEmpty());
        const QFuture<bool> running = panel->currentTask();
        QVERIFY(running.isRunning());
        // Destroying the panel leaves the pending task finished.
        panel.reset();
        QVERIFY(running.isFinished());
        openPool();
        QThreadPool::globalInstance()->waitForDone();
        // The camera was closed with the panel: it opens again.
        RVCamera* again = sim->open(id);
        QVERIFY(again);
        delete again;
    }

    void uploadsFirmwareAndResetsTheCamera()
    {
        const QString id = addCamera();
        QVERIFY(bind(id));
        selectEntry("Firmware");
        KstSim::SetDeviceResetBehaviour(plainId(id), 100);
        const QByteArray firmware = patternBytes(2 * 65536 + 3, 11);
        QVERIFY(QDir().mkpath(dir.filePath("fw")));
        QVERIFY(writeLocal(dir.filePath("fw/image.vx3"), firmware));

        QSignalSpy flags(panel.get(), &RVKFileAccess::cameraFirmwareUpdateStarted);
        QSignalSpy resets(panel.get(), &RVKFileAccess::deviceReset);
        KstSim::ClearOperationLog(plainId(id));

        // No file chosen: nothing changes.
        button("btnFirwUpgrade")->click();
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(flags.size(), 0);
        QVERIFY(w<QComboBox>("comboBox")->isEnabled() && button("btnCloseCamera")->isEnabled());

        dialogs->files.enqueue(dir.filePath("fw/image.vx3"));
        button("btnFirwUpgrade")->click();
        // During the firmware upload the busy cursor is set, Close Camera is disabled, and the
        // notice shows. cameraFirmwareUpdateStarted fires with true.
        QCOMPARE(dialogs->captions.last(), QString("Firmware Upgrade"));
        QVERIFY(QApplication::overrideCursor());
        QVERIFY(!button("btnCloseCamera")->isEnabled());
        QVERIFY(w<QLabel>("lblFirmwareUpdate")->isVisibleTo(panel.get()));
        QCOMPARE(w<QLabel>("lblFirmwareUpdate")->text(),
                 QString("Firmware update might take more than one minute."));
        QCOMPARE(flags.size(), 1);
        QCOMPARE(flags.first().first().toBool(), true);
        waitForTask();

        // At the end the cursor is restored and the success box shown. The image is stored and
        // DeviceReset run, then the flag goes false and deviceReset fires once.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(dialogs->messages,
                 QStringList{"Firmware Update|<p align='center'>Firmware Update successful!<br>The "
                             "camera will be reset to take effect</p>"});
        QCOMPARE(cameraFile(id, "Firmware", ""), firmware);
        QVERIFY(hasLogLine(id, "Run DeviceReset"));
        QCOMPARE(flags.size(), 2);
        QCOMPARE(flags.last().first().toBool(), false);
        QCOMPARE(resets.size(), 1);
        QVERIFY(button("btnCloseCamera")->isEnabled());
        QVERIFY(panel->Reset());
    }

    void aFailedFirmwareUploadSendsNoReset_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("argument");
        // Chunk 1 fails before any byte is stored, chunk 3 after two chunks, and the close after
        // all of them.
        QTest::newRow("nothing written") << int(KstSim::FeatureFault::Chunk) << 1;
        QTest::newRow("partial write") << int(KstSim::FeatureFault::Chunk) << 3;
        QTest::newRow("close refused") << int(KstSim::FeatureFault::CloseFile) << 0;
    }

    void aFailedFirmwareUploadSendsNoReset()
    {
        QFETCH(int, fault);
        QFETCH(int, argument);
        const QString id = addCamera({{"kept.txt", "kept"}});
        QVERIFY(bind(id));
        selectEntry("Firmware");
        QVERIFY(writeLocal(dir.filePath("bad.vx3"), patternBytes(3 * 65536 + 1)));
        KstSim::InjectFeatureFault(plainId(id), "FileOperationExecute",
                                   KstSim::FeatureFault(fault), KstErrorOther, KstSim::Once,
                                   argument);
        QSignalSpy flags(panel.get(), &RVKFileAccess::cameraFirmwareUpdateStarted);
        QSignalSpy resets(panel.get(), &RVKFileAccess::deviceReset);
        KstSim::ClearOperationLog(plainId(id));
        dialogs->files.enqueue(dir.filePath("bad.vx3"));
        button("btnFirwUpgrade")->click();
        waitForTask();

        QCOMPARE(dialogs->messages,
                 QStringList{"Firmware Update|<p align='center'>Errors occured during firmware "
                             "update<br>"});
        // A failed firmware upload runs no DeviceReset but still clears the update flag, logs the
        // error and enables the controls again.
        QVERIFY(!hasLogLine(id, "Run DeviceReset"));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(flags.size(), 2);
        QCOMPARE(flags.last().first().toBool(), false);
        QVERIFY(logLines.last().startsWith("E|Upload Local Map 'bad.vx3' failed: "));
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(w<QComboBox>("comboBox")->isEnabled());
        QVERIFY(!w<QLabel>("lblFirmwareUpdate")->isVisibleTo(panel.get()));

        // The next transfer ends as a plain one: no firmware box, no reset.
        selectEntry("Userfile");
        QVERIFY(writeLocal(dir.filePath("after.txt"), "after"));
        dialogs->openFiles.enqueue({dir.filePath("after.txt")});
        button("btnUpload")->click();
        waitForTask();
        // The plain upload that follows adds no message box, so the firmware state did not outlast
        // the failed update.
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(cameraFile(id, "Userfile", "after.txt"), QByteArray("after"));
        QVERIFY(!hasLogLine(id, "Run DeviceReset"));
    }

    void aRefusedResetKeepsTheCamera()
    {
        const QString id = addCamera();
        QVERIFY(bind(id));
        selectEntry("Firmware");
        // The camera refuses the reset with an access error.
        KstSim::SetDeviceResetBehaviour(plainId(id), 100, KstErrorInvalidAccess);
        QVERIFY(writeLocal(dir.filePath("ok.vx3"), "firmware"));
        QSignalSpy resets(panel.get(), &RVKFileAccess::deviceReset);
        QSignalSpy flags(panel.get(), &RVKFileAccess::cameraFirmwareUpdateStarted);
        dialogs->files.enqueue(dir.filePath("ok.vx3"));
        button("btnFirwUpgrade")->click();
        waitForTask();
        // The reset behaviour is restored before the checks, so a failing check does not leave the
        // refusal armed.
        KstSim::SetDeviceResetBehaviour(plainId(id), 300, 0);

        QCOMPARE(resets.size(), 0);
        QCOMPARE(flags.size(), 2);
        QVERIFY(button("btnCloseCamera")->isEnabled());
        // After a refused reset the panel stays in its firmware state: the combo disabled and the
        // notice shown. Close Camera stays enabled.
        QVERIFY(!w<QComboBox>("comboBox")->isEnabled());
        QVERIFY(w<QLabel>("lblFirmwareUpdate")->isVisibleTo(panel.get()));

        // Close Camera asks the window to close it.
        QSignalSpy closeRequests(panel.get(), &RVKFileAccess::cameraCloseRequested);
        button("btnCloseCamera")->click();
        // Close Camera emits one close request and clears the camera label.
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(w<QLabel>("lblCameraName")->text().isEmpty());
    }

private:
    // Looks for an exact line in the simulated camera's operation log, addressed by plain id.
    static bool hasLogLine(const QString& id, const QString& line)
    {
        for (const std::string& entry : KstSim::OperationLog(plainId(id)))
            if (QString::fromStdString(entry) == line)
                return true;
        return false;
    }
};

QTEST_MAIN(TestFileAccessPanel)
#include "tst_fileaccesspanel.moc"
