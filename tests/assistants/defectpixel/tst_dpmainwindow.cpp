// The program's window end to end on the simulated default set: the camera list at start, a
// camera opened through the shell, a map generated and written into the camera, found there by
// the next program, the close button, and cameras the program refuses.
#include "DefectPixelTestSupport.h"
#include "../../WaitBound.h"

#include "CameraDiscoveryWidget.h"
#include "ShellTestSupport.h"
#include "mainwindow.h"
#include "rvdefectpixelcorrection.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kTitle = "Corvane Rovik Defect Pixel Correction Assistant";

QDockWidget* dock(MainWindow& window, const QString& title)
{
    for (QDockWidget* d : window.findChildren<QDockWidget*>())
        if (d->windowTitle() == title)
            return d;
    return nullptr;
}

QStringList shellLog(MainWindow& window)
{
    QStringList lines;
    for (QListWidget* list : window.findChildren<QListWidget*>())
        if (!list->objectName().startsWith("list")) // the panel's image lists are not the log
            for (int i = 0; i < list->count(); ++i)
                lines << list->item(i)->text();
    return lines;
}

// Hot pixels on a uniform dark image; the bright image is uniform.
int darkValue(int x, int y)
{
    return (x == 12 && y == 9) || (x == 40 && y == 30) ? 90 : 20;
}

} // namespace

class TestDefectPixelMainWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // The window with its camera list filled; the panel's dialogs answered from `log`.
    static CameraDiscoveryWidget* ready(MainWindow& window,
                                        const std::shared_ptr<ScriptedDialogs::Log>& log)
    {
        window.setDefaultWindowTitle(kTitle);
        window.show();
        window.panel()->setDialogs(std::make_unique<ScriptedDialogs>(log));
        auto* discovery = window.findChild<CameraDiscoveryWidget*>();
        if (!discovery)
            return nullptr;
        if (!QTest::qWaitFor([&] { return discovery->GetApiController() != nullptr; }, WaitBound::kMs))
            return nullptr;
        if (!QTest::qWaitFor([&] { return ShellTest::listReady(discovery); }, WaitBound::kMs))
            return nullptr;
        return discovery;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void generatesAMapAndWritesItIntoTheCamera()
    {
        MainWindow window;
        auto log = std::make_shared<ScriptedDialogs::Log>();
        CameraDiscoveryWidget* discovery = ready(window, log);
        QVERIFY(discovery);
        QVERIFY(!window.windowIcon().isNull());

        QDockWidget* cameraList = dock(window, "Camera List");
        QDockWidget* toolDock = dock(window, "Defect Pixel Correction Assistant");
        QVERIFY(cameraList && toolDock);
        QVERIFY(cameraList->isVisible());
        QVERIFY(!toolDock->isVisible());
        QCOMPARE(toolDock->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(toolDock->allowedAreas(), Qt::BottomDockWidgetArea);
        RVKDefectPixelCorrection* panel = window.panel();
        QVERIFY(!panel->isEnabled());
        QCOMPARE(window.windowTitle(), kTitle);
        // "&View" shows and hides the tool dock, though the dock itself cannot be closed, and the
        // window's own menu offers the same entry; while no camera is bound it shows the disabled
        // panel.
        QAction* toggle = ShellTest::viewEntry(window, "Defect Pixel Correction Assistant");
        QVERIFY(toggle);
        QCOMPARE(ShellTest::windowMenuEntry(window, "Defect Pixel Correction Assistant"), toggle);
        QVERIFY(ShellTest::togglesDock(toggle, toolDock));
        toggle->trigger();
        QVERIFY(toolDock->isVisible());
        QVERIFY(!panel->isEnabled());
        toggle->trigger();
        QVERIFY(!toolDock->isVisible());

        KstSim::EraseCameraStorage(kHX25M);
        setSimSensorSize(kHX25M, 64, 48); // the size of the test's images
        const QString id = DefectPixelSim::extendedId(kHX25M);
        const QModelIndex leaf = ShellTest::findLeaf(discovery, id);
        QVERIFY(leaf.isValid());
        ShellTest::selectLeaf(discovery, leaf);
        window.OnCameraOpenRequested(id);
        QVERIFY(panel->isEnabled());
        QVERIFY(toolDock->isVisible());
        QVERIFY(!cameraList->isVisible());
        QCOMPARE(window.windowTitle(), kTitle + " - HX-25M Line 2");
        QVERIFY(ShellTest::togglesDock(toggle, toolDock));

        log->openFiles.enqueue({writeIndexedBmp(dir.filePath("dark.bmp"), 64, 48, darkValue)});
        panel->findChild<QPushButton*>("btnAddDarkImage")->click();
        log->openFiles.enqueue(
            {writeIndexedBmp(dir.filePath("bright.bmp"), 64, 48, [](int, int) { return 180; })});
        panel->findChild<QPushButton*>("btnAddBrightImage")->click();
        panel->findChild<QPushButton*>("btnGenerateMap")->click();
        QVERIFY(shellLog(window).contains("Map successfully generated."));

        auto* selector = panel->findChild<QComboBox*>("cmbDefectPixelMapSelector");
        selector->setCurrentIndex(selector->findText("DefPixMap2"));
        panel->enableButtons();
        panel->findChild<QPushButton*>("btnUploadMapToCam")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->transferRunning(), WaitBound::kMs);
        QTRY_COMPARE_WITH_TIMEOUT(log->messages.last(),
                                  QString("File Access|Upload Generated Map task has been successfully done."),
                                  WaitBound::kMs);
        QTRY_VERIFY_WITH_TIMEOUT(shellLog(window).contains("Upload Generated Map 'DefPixMap2': 56 bytes written."),
                                 WaitBound::kMs);

        // The close button closes the camera through the shell and resets the panel.
        QSignalSpy closed(&window, &BasicMainWindow::CameraClosed);
        panel->findChild<QPushButton*>("btnCloseCamera")->click();
        QCOMPARE(closed.size(), 1);
        QVERIFY(!panel->isEnabled());
        QVERIFY(cameraList->isVisible());
        QVERIFY(!toolDock->isVisible());
        QCOMPARE(window.windowTitle(), kTitle);
        QCOMPARE(selector->count(), 0);

        // What the program wrote is the camera's, for whoever opens it next.
        std::vector<uint8_t> stored;
        QVERIFY(KstSim::ReadCameraFile(kHX25M, "DefPixMap2", "", stored));
        QCOMPARE(stored.size(), size_t(32 + 2 * 12));
        RVCameraManager next(discovery->GetApiController());
        RVCamera* camera = next.Open(id);
        QVERIFY(camera);
        const QString copy = dir.filePath("copy.bin");
        long read = 0;
        QVERIFY(camera->DownloadDeviceFile(QFile::encodeName(copy).constData(), "DefPixMap2",
                                           "DefPixMap2", &read));
        QCOMPARE(toBytes(fileBytes(copy)), stored);
        delete camera;
        next.Close(id);
    }

    void opensTheColourCameraInRegisterModeAndAnotherAfterIt()
    {
        MainWindow window;
        auto log = std::make_shared<ScriptedDialogs::Log>();
        CameraDiscoveryWidget* discovery = ready(window, log);
        QVERIFY(discovery);
        RVKDefectPixelCorrection* panel = window.panel();
        const char* const order[] = {kHR120C, kHT160M};
        for (const char* camera : order) {
            const QString id = DefectPixelSim::extendedId(camera);
            ShellTest::selectLeaf(discovery, ShellTest::findLeaf(discovery, id));
            window.OnCameraOpenRequested(id);
            QVERIFY(panel->isEnabled());
            QCOMPARE(panel->isRegisterMode(), camera == kHR120C);
            QSignalSpy closed(&window, &BasicMainWindow::CameraClosed);
            panel->findChild<QPushButton*>("btnCloseCamera")->click();
            QCOMPARE(closed.size(), 1);
        }
        QCOMPARE(window.findChildren<RVKDefectPixelCorrection*>().size(), 1);
        QCOMPARE(window.windowTitle(), kTitle);
    }

    void refusesACameraWithoutDefectMaps()
    {
        MainWindow window;
        auto log = std::make_shared<ScriptedDialogs::Log>();
        CameraDiscoveryWidget* discovery = ready(window, log);
        QVERIFY(discovery);
        const QString id = DefectPixelSim::extendedId(kCT900X);
        // Not offered while the list shows compatible cameras only; listed with all of them.
        QVERIFY(!ShellTest::findLeaf(discovery, id).isValid());
        discovery->findChild<QCheckBox*>("chkCompatibleOnly")->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(ShellTest::findLeaf(discovery, id).isValid(), WaitBound::kMs);
        ShellTest::selectLeaf(discovery, ShellTest::findLeaf(discovery, id));
        QSignalSpy closeRequests(&window, &BasicMainWindow::CameraCloseRequested);
        window.OnCameraOpenRequested(id);
        QCOMPARE(closeRequests.size(), 1);
        QVERIFY(!window.panel()->isEnabled());
        QVERIFY(dock(window, "Camera List")->isVisible());
        QVERIFY(shellLog(window).contains(
            "Unsupported camera (CT-900X). Defect pixel map selection is unavailable."));
        QVERIFY(shellLog(window).contains("Camera closed: CT-900X"));
        // The camera was closed again: another program can open it with full access.
        RVCameraManager next(discovery->GetApiController());
        RVCamera* camera = next.Open(id);
        QVERIFY(camera);
        delete camera;
        next.Close(id);
    }
};

QTEST_MAIN(TestDefectPixelMainWindow)
#include "tst_dpmainwindow.moc"
