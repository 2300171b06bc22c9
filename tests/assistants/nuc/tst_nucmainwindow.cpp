// The program's window end to end on the simulated cameras: the camera list at start, a camera
// opened through the shell, images loaded, a map generated and uploaded into the camera.
#include "NucTestSupport.h"
#include "../../WaitBound.h"
#include "../PoolGate.h"

#include "CameraDiscoveryWidget.h"
#include "ShellTestSupport.h"
#include "mainwindow.h"
#include "nucmapcontainer.h"
#include "rvnushadingcorrection.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtConcurrent>
#include <QtTest>

// Each test builds its own MainWindow, so no dock, title or panel state carries from one case to
// the next. The cameras are reached only through the controller of the window's discovery widget.
class TestNUCMainWindow : public QObject
{
    Q_OBJECT

private:
    // Builds a camera manager on the discovery widget's controller just for this lookup and
    // returns the id of a camera whose map storage is of the given kind. Callers treat an empty
    // result as "none found" and either fail or skip.
    static QString cameraWith(CameraDiscoveryWidget* discovery, MapStorage storage)
    {
        RVCameraManager manager(discovery->GetApiController());
        return findCamera(*discovery->GetApiController(), manager, storage);
    }

    // Compares titles exactly against every dock the window owns and returns the first match, or
    // null. Renaming a dock therefore shows up as the combined QVERIFY on both docks failing, not
    // as a crash.
    static QDockWidget* dock(MainWindow& window, const QString& title)
    {
        for (QDockWidget* d : window.findChildren<QDockWidget*>())
            if (d->windowTitle() == title)
                return d;
        return nullptr;
    }

private slots:
    void generatesAndUploadsAMap()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.setDefaultWindowTitle("Corvane Rovik NUC Correction Assistant");
        window.show();
        QVERIFY(!window.windowIcon().isNull());

        auto* discovery = window.findChild<CameraDiscoveryWidget*>();
        QVERIFY(discovery);
        // The discovery widget may not hold its controller yet when the window is shown, so the
        // test polls for up to WaitBound::kMs rather than reading it once.
        QTRY_VERIFY_WITH_TIMEOUT(discovery->GetApiController() != nullptr, WaitBound::kMs);
        auto* tree = discovery->findChild<QTreeView*>();
        QVERIFY(tree);
        // The tree must list at least one camera before cameraWith runs. Otherwise the lookup
        // could see an empty list and return an empty id.
        QTRY_VERIFY_WITH_TIMEOUT(tree->model() && tree->model()->rowCount() > 0, WaitBound::kMs);

        QDockWidget* cameraList = dock(window, "Camera List");
        QDockWidget* nucDock = dock(window, "NUC Assistant");
        QVERIFY(cameraList && nucDock);
        QVERIFY(cameraList->isVisible());
        // At start only the camera list shows. The NUC dock waits hidden until a camera is opened.
        QVERIFY(!nucDock->isVisible());
        QVERIFY(nucDock->titleBarWidget());
        // NoDockWidgetFeatures means the dock cannot be closed, moved or floated by the user. With
        // its own title bar widget, the &View entry is the only way to hide it.
        QCOMPARE(nucDock->features(), QDockWidget::NoDockWidgetFeatures);

        RVKNUShadingCorrection* panel = window.panel();
        // The panel stays disabled until a camera is opened. Its dialogs are then replaced by
        // scripted ones that write into a shared log: file choices are queued beforehand, and
        // every box is recorded as "caption|text".
        QVERIFY(!panel->isEnabled());
        auto log = std::make_shared<ScriptedDialogs::Log>();
        panel->setDialogs(std::make_unique<ScriptedDialogs>(log));

        const QString id = cameraWith(discovery, MapStorage::FileMode);
        QVERIFY(!id.isEmpty());
        // The camera's storage is erased before opening, so the file read back after the upload
        // can only be the one this test wrote.
        KstSim::EraseCameraStorage(plainId(id));
        // Opening through the window swaps the docks, enables the panel and appends " - " and a
        // suffix to the default title.
        window.OnCameraOpenRequested(id);
        QVERIFY(panel->isEnabled());
        QVERIFY(nucDock->isVisible());
        QVERIFY(!cameraList->isVisible());
        QVERIFY(window.windowTitle().startsWith("Corvane Rovik NUC Correction Assistant - "));

        // "&View" shows and hides the tool dock, though the dock itself cannot be closed, and the
        // window's own menu offers the same entry.
        QAction* toggle = ShellTest::viewEntry(window, "NUC Assistant");
        QVERIFY(toggle);
        QCOMPARE(ShellTest::windowMenuEntry(window, "NUC Assistant"), toggle);
        QVERIFY(toggle->isEnabled());
        QVERIFY(toggle->isChecked());
        toggle->trigger();
        QVERIFY(!nucDock->isVisible());
        QVERIFY(!toggle->isChecked());
        toggle->trigger();
        QVERIFY(nucDock->isVisible());
        QVERIFY(toggle->isChecked());

        // The sensor is set to the images' 64 x 48, so both images pass the size check and the map
        // is made for that sensor.
        setSensorSize(id, 64, 48);
        const QString dark = writeImage(dir.filePath("dark.bmp"), 64, 48, false,
                                        [](int x, int y) { return 8 + (x + y) % 4; });
        const QString bright = writeImage(dir.filePath("bright.bmp"), 64, 48, false,
                                          [](int x, int y) { return 180 + (x * y) % 50; });
        // Each Add click takes the next queued list from the scripted open dialog, so the queue
        // order must follow the click order.
        log->openFiles.enqueue({dark});
        panel->findChild<QPushButton*>("btnAddDarkImage")->click();
        log->openFiles.enqueue({bright});
        panel->findChild<QPushButton*>("btnAddBrightImage")->click();
        panel->findChild<QPushButton*>("btnGenerateMap")->click();
        QCOMPARE(log->messages.last(), QString("Generate Map|Generate map successful!"));

        panel->findChild<QPushButton*>("btnUploadMapToCam")->click();
        // The upload runs in the thread pool. The test waits first for the transfer to end and
        // then for its report, which arrives later through the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->transferRunning(), WaitBound::kMs);
        QTRY_COMPARE_WITH_TIMEOUT(log->messages.last(),
                                  QString("File Access|Upload Generated Map task has been successfully done."),
                                  WaitBound::kMs);

        const QString entry = panel->findChild<QComboBox*>("cmbShadingMapSelector")->currentText();
        std::vector<uint8_t> stored;
        QVERIFY(KstSim::ReadCameraFile(plainId(id), entry.toStdString(), "", stored));
        // 64 x 48 is 3072 words, so 6144 bytes of words plus 32 header bytes make 6176.
        QCOMPARE(stored.size(), size_t(2 * 64 * 48 + 32));
        // A zero 32-bit word sum is what a generated map's checksum field gives the whole
        // container.
        QCOMPARE(containerWordSum(stored.data(), stored.size()), 0u);

        // A camera handed over as null leaves the window without a camera.
        emit window.CameraOpened(nullptr);
        QVERIFY(!panel->isEnabled());
        QVERIFY(!nucDock->isVisible());
        // The title drops its suffix and returns to exactly the default text.
        QCOMPARE(window.windowTitle(), QString("Corvane Rovik NUC Correction Assistant"));
        // The camera stays open in the controller after the window drops it, so the test closes it
        // there.
        discovery->GetApiController()->CloseCamera(id);
    }

    // An upload held back by PoolGate when the camera is unplugged. The panel disables itself, the
    // transfer's future is finished before the gate opens, and no "File Access" report comes
    // afterwards.
    void anUnplugDuringATransferWaitsForIt()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.setDefaultWindowTitle("NUC");
        auto* discovery = window.findChild<CameraDiscoveryWidget*>();
        QTRY_VERIFY_WITH_TIMEOUT(discovery->GetApiController() != nullptr, WaitBound::kMs);
        const QString id = cameraWith(discovery, MapStorage::FileMode);
        QVERIFY(!id.isEmpty());
        RVKNUShadingCorrection* panel = window.panel();
        auto log = std::make_shared<ScriptedDialogs::Log>();
        panel->setDialogs(std::make_unique<ScriptedDialogs>(log));
        window.OnCameraOpenRequested(id);
        QVERIFY(panel->isEnabled());

        // 256 x 256 gives 65536 words, a 131104-byte generated map. The same image serves as dark
        // and bright set.
        setSensorSize(id, 256, 256);
        const QString image = writeImage(dir.filePath("flat.bmp"), 256, 256, false,
                                         [](int x, int) { return 100 + x % 50; });
        log->openFiles.enqueue({image});
        panel->findChild<QPushButton*>("btnAddDarkImage")->click();
        log->openFiles.enqueue({image});
        panel->findChild<QPushButton*>("btnAddBrightImage")->click();
        panel->findChild<QPushButton*>("btnGenerateMap")->click();

        // The pool is kept busy so the upload is still pending when the camera leaves.
        PoolGate gate;
        panel->findChild<QPushButton*>("btnUploadMapToCam")->click();
        // The PoolGate keeps the pool busy, so the upload is still queued here.
        QVERIFY(panel->transferRunning());
        QVERIFY(KstSim::Unplug(plainId(id)));
        // The unplug reaches the panel through the event loop, hence the polling.
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isEnabled(), WaitBound::kMs);
        // The future reports finished while the gate still holds the pool, so the pending task no
        // longer counts as the transfer.
        QVERIFY(panel->transferFuture().isFinished());
        gate.release();
        // After the gate opens, 50 ms of event processing gives any late report the chance to
        // arrive before the last message is checked.
        QTest::qWait(50);
        QVERIFY(!log->messages.last().startsWith("File Access|")); // cut short: no report
        // The pool is drained before the camera is plugged back in, so no task of this test runs
        // into the next one.
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(KstSim::Plug(plainId(id)));
    }

    // A camera without NUC map slots is refused. The window asks once for the camera to be closed,
    // keeps the panel disabled, and writes the refusal into one of its log lists.
    void anUnsupportedCameraIsRefusedWithALogLine()
    {
        MainWindow window;
        window.setDefaultWindowTitle("NUC");
        auto* discovery = window.findChild<CameraDiscoveryWidget*>();
        QTRY_VERIFY_WITH_TIMEOUT(discovery->GetApiController() != nullptr, WaitBound::kMs);
        const QString id = cameraWith(discovery, MapStorage::None);
        if (id.isEmpty())
            QSKIP("the default set has no camera without NUC map slots");
        // The spy is set up before the open request, so it catches the close request made during
        // OnCameraOpenRequested.
        QSignalSpy closeRequests(&window, &BasicMainWindow::CameraCloseRequested);
        window.OnCameraOpenRequested(id);
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(!window.panel()->isEnabled());
        bool found = false;
        // Every list widget of the window is searched, and only the fixed start and end of the
        // line are matched, so the part inside the parentheses may be anything.
        for (QListWidget* list : window.findChildren<QListWidget*>())
            for (int i = 0; i < list->count(); ++i)
                found = found
                    || (list->item(i)->text().startsWith("Unsupported camera (")
                        && list->item(i)->text().endsWith("). NUC map selection is unavailable."));
        QVERIFY(found);
        discovery->GetApiController()->CloseCamera(id);
    }
};

// QTEST_MAIN provides the application object and runs the private slots in declaration order.
QTEST_MAIN(TestNUCMainWindow)
#include "tst_nucmainwindow.moc"
