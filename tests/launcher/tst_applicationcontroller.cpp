// The launcher's controller on simulated cameras: camera system start, scans into the window,
// plug events, observer registration failures, tool start and shutdown.

#include "../WaitBound.h"
#include "ApplicationController.h"
#include "LauncherDialogs.h"
#include "MainWindow.h"

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Replaces the controller's boxes with log entries, one string per box. Warnings also record
// whether they had a parent window, so a test checks the exact boxes shown by comparing string
// lists.
class ScriptedDialogs : public LauncherDialogs
{
public:
    explicit ScriptedDialogs(QStringList* log) : log(log) {}
    void critical(QWidget*, const QString& title, const QString& text) override
    {
        *log << "critical|" + title + "|" + text;
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        *log << QString("warning|%1|%2|%3").arg(parent ? "window" : "none", title, text);
    }

private:
    // Not owned: it points at the test's dialogLog, which outlives every controller made by
    // makeController.
    QStringList* log;
};

// Finds the window among the top-level widgets and returns null when there is none. The helpers
// below dereference the result, so they need a live controller.
MainWindow* launcherWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget))
            return window;
    }
    return nullptr;
}

QTableWidget* cameraTable()
{
    return launcherWindow()->findChild<QTableWidget*>("cameraTable");
}

bool refreshEnabled()
{
    return launcherWindow()->findChild<QPushButton*>("refreshBtn")->isEnabled();
}

// Column 1 holds the model; a row without an item there yields an empty string, so the list keeps
// one entry per row.
QStringList tableModels()
{
    QStringList models;
    QTableWidget* table = cameraTable();
    for (int row = 0; row < table->rowCount(); ++row)
        models << (table->item(row, 1) ? table->item(row, 1)->text() : QString());
    return models;
}

// Plugs in a simulated GEV camera that has no features, with the vendor and model given as
// attributes of the description. Returns whether the simulator accepted it.
bool addCamera(const std::string& id, const QString& vendor, const QString& model)
{
    KstSim::CameraDescription description;
    description.id = id;
    description.modelXml = QString("<CameraModel vendor=\"%1\" model=\"%2\" transport=\"GEV\"><Features/></CameraModel>")
                               .arg(vendor, model)
                               .toStdString();
    return KstSim::AddCamera(description);
}

}  // namespace

// Each test builds its own controller and destroys it before the test ends, so observers and the
// camera system do not carry over from one test to the next.
class ApplicationControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scanBeforeTheCameraSystemStartsDoesNothing();
    void scansFillTheWindow();
    void plugEventsStartScans();
    void cameraSystemThatDoesNotStart();
    void observerRegistrationFailures_data();
    void observerRegistrationFailures();
    void toolStart();
    void windowWithoutTray();
    void shutdownUnregistersTheObservers();

private:
    std::unique_ptr<ApplicationController> makeController();

    // The simulator's configuration folder lives here for the whole run and is removed only when
    // the test object is destroyed.
    QTemporaryDir dir;
    QStringList dialogLog;
};

void ApplicationControllerTest::initTestCase()
{
    const QString config = dir.path() + "/config";
    QDir().mkpath(config);
    QFile file(config + "/cameras.xml");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Declares one GEV transport layer with one interface, matching the GEV transport of every
    // camera that addCamera makes.
    file.write("<?xml version=\"1.0\"?>\n<KstSimConfiguration>\n"
               "<TransportLayer id=\"KstGEVTL\" name=\"GigE TL\" type=\"GEV\" cti=\"KstGEVTL.cti\">"
               "<Interface id=\"eth0\" name=\"Ethernet 0\"/></TransportLayer>\n</KstSimConfiguration>\n");
    file.close();
    QVERIFY(KstSim::UseConfigDir(config.toStdString()));
}

// The camera system is stopped between tests (each controller stops it), and a start drops
// earlier plug events: cameras added before init raise none.
void ApplicationControllerTest::init()
{
    for (const std::string& id : KstSim::PluggedCameras())
        KstSim::RemoveCamera(id);
    KstSim::Reset();
    dialogLog.clear();
}

void ApplicationControllerTest::cleanup()
{
    // Clears every fault a test injected, persistent ones included, so none of them reaches the
    // next test.
    KstSim::ClearFaults();
}

std::unique_ptr<ApplicationController> ApplicationControllerTest::makeController()
{
    auto controller = std::make_unique<ApplicationController>();
    controller->setDialogs(std::make_unique<ScriptedDialogs>(&dialogLog));
    return controller;
}

// A refresh before init leaves the table empty and the refresh control enabled. Init itself starts
// no scan, so the table is still empty after it.
void ApplicationControllerTest::scanBeforeTheCameraSystemStartsDoesNothing()
{
    auto controller = makeController();
    controller->refreshCameras();
    QCOMPARE(cameraTable()->rowCount(), 0);
    QVERIFY(refreshEnabled());
    QVERIFY(controller->init());
    QCOMPARE(cameraTable()->rowCount(), 0);
}

// A scan shows the single placeholder row with the refresh control disabled; its result
// replaces it and clears the selection.
void ApplicationControllerTest::scansFillTheWindow()
{
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M"));
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096"));
    auto controller = makeController();
    QVERIFY(controller->init());
    controller->refreshCameras();
    QVERIFY(!refreshEnabled());
    QCOMPARE(cameraTable()->rowCount(), 1);
    QCOMPARE(cameraTable()->item(0, 0)->text(), QStringLiteral("Scanning..."));
    controller->refreshCameras();  // dropped while the scan runs
    QTRY_VERIFY_WITH_TIMEOUT(refreshEnabled(), WaitBound::kMs);
    // Column 1 holds the models and column 0 the vendors, as the check on row 1 shows.
    QCOMPARE(tableModels(), QStringList({"HX-25M", "LM-4096"}));
    QCOMPARE(cameraTable()->item(1, 0)->text(), QStringLiteral("Lumetra Vision"));
    QVERIFY(cameraTable()->selectedItems().isEmpty());

    // A selection made before the next refresh has to be gone once that scan ends.
    cameraTable()->selectRow(1);
    QVERIFY(!cameraTable()->selectedItems().isEmpty());
    emit launcherWindow()->requestRefreshCameras();  // the refresh button's request
    QTRY_VERIFY_WITH_TIMEOUT(refreshEnabled(), WaitBound::kMs);
    QCOMPARE(tableModels(), QStringList({"HX-25M", "LM-4096"}));
    QVERIFY(cameraTable()->selectedItems().isEmpty());
    QVERIFY2(dialogLog.isEmpty(), qPrintable(dialogLog.join('\n')));
}

// No refresh is requested after adding or removing a camera. The camera observer's plug events
// alone have to bring the table up to date within WaitBound::kMs.
void ApplicationControllerTest::plugEventsStartScans()
{
    auto controller = makeController();
    QVERIFY(controller->init());
    controller->refreshCameras();
    QTRY_VERIFY_WITH_TIMEOUT(refreshEnabled(), WaitBound::kMs);
    QCOMPARE(tableModels(), QStringList());
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M"));
    QTRY_COMPARE_WITH_TIMEOUT(tableModels(), QStringList{"HX-25M"}, WaitBound::kMs);
    // Waiting for the control to be enabled again makes sure the scan started by the plug event
    // has finished before the removal.
    QTRY_VERIFY_WITH_TIMEOUT(refreshEnabled(), WaitBound::kMs);
    QVERIFY(KstSim::RemoveCamera("DEV_A"));
    QTRY_COMPARE_WITH_TIMEOUT(tableModels(), QStringList(), WaitBound::kMs);
}

// No camera system: init fails before anything needs it, and the controller still shuts down.
void ApplicationControllerTest::cameraSystemThatDoesNotStart()
{
    // A persistent fault on Startup makes every start fail for the rest of this test; cleanup
    // clears it.
    KstSim::InjectCallFault("", KstSim::Call::Startup, -1, KstSim::Persistent);
    {
        auto controller = makeController();
        QVERIFY(!controller->init());
        controller->refreshCameras();  // no provider: nothing happens
        QCOMPARE(cameraTable()->rowCount(), 0);
        // The failed start leaves no camera list observer registered.
        QCOMPARE(KstSim::RegisteredObservers().cameraList, 0);
    }
    // Checked after the controller's scope has closed, so shutting it down raised no box either.
    QVERIFY(dialogLog.isEmpty());
}

// Once fails only the first registration, the camera list observer. Persistent fails both, giving
// two boxes in that order.
void ApplicationControllerTest::observerRegistrationFailures_data()
{
    QTest::addColumn<int>("persistence");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("camera observer")
        << int(KstSim::Once) << QStringList{"critical|Error|Unable to register camera list observer"};
    QTest::newRow("both") << int(KstSim::Persistent)
                          << QStringList({"critical|Error|Unable to register camera list observer",
                                          "critical|Error|Unable to register interface list observer"});
}

// A failed registration shows its box and the launcher goes on; scans still work by request.
void ApplicationControllerTest::observerRegistrationFailures()
{
    QFETCH(int, persistence);
    QFETCH(QStringList, boxes);
    QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M"));
    auto controller = makeController();
    // Injected after the controller is made and just before init, so only init's registrations
    // meet the fault. Clearing it right after keeps the later scans unaffected.
    KstSim::InjectCallFault("", KstSim::Call::ObserverRegistration, -1, KstSim::Persistence(persistence));
    QVERIFY(controller->init());
    KstSim::ClearFaults();
    QCOMPARE(dialogLog, boxes);
    controller->refreshCameras();
    QTRY_VERIFY_WITH_TIMEOUT(refreshEnabled(), WaitBound::kMs);
    QCOMPARE(tableModels(), QStringList{"HX-25M"});
    // Without the camera observer a new camera shows only after a requested scan.
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096"));
    // The check is that something does not happen, so it takes a fixed wait and then a look rather
    // than a timed retry.
    QTest::qWait(200);
    QCOMPARE(tableModels(), QStringList{"HX-25M"});
}

void ApplicationControllerTest::toolStart()
{
    QTemporaryDir tools;
    const QString marker = tools.filePath("started");
    // The tool is a shell script that touches a marker file, so its start shows up as that file
    // appearing.
    const QString tool = tools.filePath("tool.sh");
    QFile script(tool);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    auto controller = makeController();
    // Two override cursors are pushed, and after the launch none is left, so a launch clears the
    // whole cursor stack and not just one level.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    emit launcherWindow()->requestLaunchTool(tool);
    QVERIFY(!QApplication::overrideCursor());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), WaitBound::kMs);
    QVERIFY(dialogLog.isEmpty());

    QApplication::setOverrideCursor(Qt::BusyCursor);
    // A path that does not exist produces a warning parented to the window with the path in its
    // text, and it also leaves no override cursor.
    controller->launchTool("bin/RovikNoSuchTool");
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(dialogLog, QStringList{"warning|window|Launch failed|Could not launch:\nbin/RovikNoSuchTool"});
}

// The offscreen desktop has no system tray: minimizing to the tray minimizes the window.
void ApplicationControllerTest::windowWithoutTray()
{
    auto controller = makeController();
    // Precondition: no tray is available, and the controller made no tray icon.
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QVERIFY(controller->findChildren<QSystemTrayIcon*>().isEmpty());
    MainWindow* window = launcherWindow();
    window->show();
    controller->minimizeToTray();
    QVERIFY(window->isMinimized());
    // The window is minimized but stays visible; it is not hidden.
    QVERIFY(window->isVisible());
    controller->showFromTray();
    QVERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
}

// The observers are unregistered before the camera system stops; callbacks that follow reach
// nothing.
void ApplicationControllerTest::shutdownUnregistersTheObservers()
{
    {
        auto controller = makeController();
        QVERIFY(controller->init());
        QCOMPARE(KstSim::RegisteredObservers().cameraList, 1);
        QCOMPARE(KstSim::RegisteredObservers().interfaceList, 1);
        controller->refreshCameras();
        // The scan request and the new camera's plug events are still pending when the controller
        // is destroyed at the closing brace.
        QVERIFY(addCamera("DEV_A", "Halvard Imaging", "HX-25M"));  // events in flight, scan running
    }
    QCOMPARE(KstSim::RegisteredObservers().cameraList, 0);
    QCOMPARE(KstSim::RegisteredObservers().interfaceList, 0);
    // A camera added after shutdown raises plug events with no observer registered. The wait lets
    // them be delivered, and the test passes as long as nothing breaks.
    QVERIFY(addCamera("DEV_B", "Lumetra Vision", "LM-4096"));
    QTest::qWait(100);
}

// QTEST_MAIN creates the QApplication that the window and widget helpers need.
QTEST_MAIN(ApplicationControllerTest)
#include "tst_applicationcontroller.moc"
