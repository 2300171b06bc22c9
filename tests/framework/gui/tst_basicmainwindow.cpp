// The tool window base on the simulated cameras: docks and menus, log lines, the open, close
// and disconnect flows, the firmware-update ignore counter and the About box.
#include "BasicMainWindow.h"
#include "ShellTestSupport.h"
#include "rvcamera.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

using namespace ShellTest;

namespace {
// A tool window as the assistants build one, with the base's members in reach of the test.
class TestWindow : public BasicMainWindow {
public:
    // With a tool dock that, as in every assistant, has no title bar and cannot be closed.
    explicit TestWindow(bool withToolDock = false)
    {
        // Without a tool dock the window has only the base's two docks, which is what
        // buildsDocksAndMenus counts.
        if (!withToolDock)
            return;
        toolDock = new QDockWidget("Tool", this);
        // An empty widget put in place of the title bar makes the dock show no title bar.
        toolDock->setTitleBarWidget(new QWidget(this));
        auto* panel = new QWidget;
        panel->setMinimumSize(200, 100);
        toolDock->setWidget(panel);
        // With no features the dock cannot be closed, moved or floated by the user, so only the
        // code and its menu entry can hide or show it.
        toolDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        toolDock->setAllowedAreas(Qt::BottomDockWidgetArea);
        addDockWidget(Qt::BottomDockWidgetArea, toolDock);
        // The dock starts hidden. It is registered under "Tool", the text
        // windowMenuOffersTheViewEntries looks up in the window menu.
        toolDock->hide();
        addViewToggle(toolDock, "Tool");
    }

    // Stays null unless the window was built with a tool dock.
    QDockWidget* toolDock = nullptr;
    using BasicMainWindow::cameraListDock;
    using BasicMainWindow::discoveryWidget;
    using BasicMainWindow::logDock;
    using BasicMainWindow::logList;
    using BasicMainWindow::viewMenu;
};

// Searches every QAction below the window, including menu entries, and returns the first one whose
// text matches exactly. It returns null when none matches, and the callers dereference the result
// directly, so the entry must exist.
QAction* action(QWidget* window, const QString& text)
{
    for (QAction* a : window->findChildren<QAction*>()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}
}  // namespace

class BasicMainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestWindow> window;
    // The test plays the tool here: it keeps every camera from CameraOpened and deletes them in
    // cleanup.
    QList<RVCamera*> received;  // cameras handed to the "tool", which owns them
    // Filled by the CameraClosed slot, so it records the cursor shape seen while the close signal
    // is being delivered.
    QList<Qt::CursorShape> cursorsAtClose;  // the window's cursor while the "tool" resets

    // Replaces any earlier window. The slots are connected before show so that no open or close is
    // missed. The result is true only if the window is exposed and the discovery panel finishes
    // its first listing within kWaitMs.
    bool startWindow(bool withToolDock = false)
    {
        window = std::make_unique<TestWindow>(withToolDock);
        connect(window.get(), &BasicMainWindow::CameraOpened, this,
                [this](RVCamera* cam) { received << cam; });
        connect(window.get(), &BasicMainWindow::CameraClosed, this,
                [this] { cursorsAtClose << window->cursor().shape(); });
        window->setDefaultWindowTitle("Shell Test");
        window->show();
        return QTest::qWaitForWindowExposed(window.get()) &&
               QTest::qWaitFor([this] { return listReady(window->discoveryWidget); }, kWaitMs);
    }

    // Copies the log's item texts in row order, so last() is the newest line.
    QStringList lines() const
    {
        QStringList result;
        for (int row = 0; row < window->logList->count(); ++row)
            result << window->logList->item(row)->text();
        return result;
    }

    // Takes the first leaf id in the panel's tree and matches it back to its full record. It
    // returns an empty map when the tree has no leaf.
    CameraInfoMap firstListed()
    {
        const QString extId = leafIds(window->discoveryWidget).value(0);
        for (const CameraInfoMap& info : records(window->discoveryWidget)) {
            if (info.value("Extended ID").toString() == extId)
                return info;
        }
        return {};
    }

    // Opens a listed camera the way the user does; answers its record.
    CameraInfoMap openFirst()
    {
        // Selects the leaf and clicks the panel's open button. The callers check received right
        // after this returns, so they rely on the open completing within the click.
        const CameraInfoMap info = firstListed();
        selectLeaf(window->discoveryWidget,
                   findLeaf(window->discoveryWidget, info.value("Extended ID").toString()));
        part<QPushButton>(window->discoveryWidget, "btnOpenSelected")->click();
        return info;
    }

private slots:
    // Each test starts and ends with a reset simulator, so no camera, plug state or fault carries
    // over between tests.
    void init() { KstSim::Reset(); }
    void cleanup()
    {
        // The cameras are deleted before the window is destroyed. A camera the test already
        // deleted (onlyTheHeldCameraIsClosedWhenItLeaves) has been taken out of the list.
        qDeleteAll(received);
        received.clear();
        cursorsAtClose.clear();
        window.reset();
        KstSim::Reset();
    }

    void buildsDocksAndMenus()
    {
        QVERIFY(startWindow());
        QCOMPARE(window->windowTitle(), QString("Shell Test"));
        // LogType must be a registered meta type for the queued, name-based call in
        // logLinesArriveFromWorkerThreads to pass it.
        QVERIFY(QMetaType::type("LogType") != QMetaType::UnknownType);
        QCOMPARE(window->minimumSize(), QSize(600, 600));
        QCOMPARE(window->viewMenu->title(), QString("&View"));
        const QList<QAction*> menus = window->menuBar()->actions();
        // Only View and Help sit in the menu bar.
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus.at(1)->text(), QString("&Help"));
        QCOMPARE(menus.at(1)->menu()->actions().size(), 2);
        QCOMPARE(menus.at(1)->menu()->actions().at(0)->text(), QString("About"));
        QCOMPARE(menus.at(1)->menu()->actions().at(1)->text(), QString("About Qt"));
        const QList<QAction*> view = window->viewMenu->actions();
        // Two entries only, because this window was built without a tool dock.
        QCOMPARE(view.size(), 2);
        QCOMPARE(view.at(0)->text(), QString("Camera List"));
        QCOMPARE(view.at(1)->text(), QString("Log View"));

        QCOMPARE(window->cameraListDock->windowTitle(), QString("Camera List"));
        QCOMPARE(window->cameraListDock->widget(), window->discoveryWidget);
        QCOMPARE(window->dockWidgetArea(window->cameraListDock), Qt::BottomDockWidgetArea);
        // At start the camera list is visible and the log is hidden, and each toggle's check state
        // mirrors its dock.
        QVERIFY(window->cameraListDock->isVisible());
        QVERIFY(view.at(0)->isChecked());
        QCOMPARE(window->logDock->windowTitle(), QString("Log View"));
        QCOMPARE(window->logDock->widget(), window->logList);
        QCOMPARE(window->dockWidgetArea(window->logDock), Qt::TopDockWidgetArea);
        QVERIFY(!window->logDock->isVisible());
        QVERIFY(!view.at(1)->isChecked());
    }

    void dockEntriesFollowTheDocks()
    {
        QVERIFY(startWindow());
        QAction* cameraList = action(window.get(), "Camera List");
        QAction* logView = action(window.get(), "Log View");
        // Hiding the dock from code unchecks its entry, because the entry follows the dock's
        // visibility and not only the user's clicks.
        window->cameraListDock->hide();  // as a tool does after opening its camera
        QVERIFY(!cameraList->isChecked());
        window->cameraListDock->show();
        QVERIFY(cameraList->isChecked());
        logView->trigger();
        QVERIFY(window->logDock->isVisible());
        QVERIFY(logView->isChecked());
        logView->trigger();
        QVERIFY(!window->logDock->isVisible());
        cameraList->trigger();
        QVERIFY(!window->cameraListDock->isVisible());
    }

    // A right click on a dock's title bar opens the window's menu: it offers each dock by its
    // "&View" entry, the tool's dock that cannot be closed too, enabled and in step with the dock.
    void windowMenuOffersTheViewEntries()
    {
        QVERIFY(startWindow(true));
        QDockWidget* tool = window->toolDock;
        tool->show();
        QDockWidget* cameraList = window->cameraListDock;
        // Half the dock's width, four pixels down, is taken as a point on the dock's title bar.
        const QPoint titleBar(cameraList->width() / 2, 4);
        QContextMenuEvent event(QContextMenuEvent::Mouse, titleBar,
                                cameraList->mapToGlobal(titleBar));
        QApplication::sendEvent(cameraList, &event);
        // A QPointer turns null when the menu is deleted, which is how the wait at the end of this
        // block sees it go.
        QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QList<QAction*> entries;
        for (QAction* entry : menu->actions()) {
            if (!entry->isSeparator())
                entries << entry;
        }
        QList<QAction*> viewEntries = window->viewMenu->actions();
        // Both lists are sorted by pointer so that order does not matter. The comparison needs the
        // very same QAction objects, not copies with equal text.
        std::sort(entries.begin(), entries.end());
        std::sort(viewEntries.begin(), viewEntries.end());
        QCOMPARE(entries, viewEntries);

        QAction* toolEntry = windowMenuEntry(*window, "Tool");
        QVERIFY(toolEntry);
        QVERIFY(toolEntry->isChecked());
        // The entry must show and hide the tool dock even though the dock itself cannot be closed.
        QVERIFY(togglesDock(toolEntry, tool));
        menu->close();
        QTRY_VERIFY_WITH_TIMEOUT(!menu, kWaitMs);  // the window's menu goes when it closes

        // The entries outlive it and follow the dock, as the tools hide and show it.
        tool->hide();
        QVERIFY(!toolEntry->isChecked());
        // The window menu hands out the same entry object after its menu is gone.
        QCOMPARE(windowMenuEntry(*window, "Tool"), toolEntry);
        QVERIFY(togglesDock(toolEntry, tool));
    }

    void logLines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("opensDock");
        // An empty colour means the item keeps the default brush. Only errors open the log dock.
        // The value 7 is no LogType member and is handled like info.
        QTest::newRow("info") << int(LogInfo) << "" << false;
        QTest::newRow("warning") << int(LogWarning) << "yellow" << false;
        QTest::newRow("error") << int(LogError) << "red" << true;
        QTest::newRow("unknown kind") << 7 << "" << false;
    }
    void logLines()
    {
        QFETCH(int, type);
        QFETCH(QString, colour);
        QFETCH(bool, opensDock);
        QVERIFY(startWindow());
        const int before = window->logList->count();
        // The text holds a placeholder and markup, so the test checks that it is stored verbatim,
        // neither formatted nor rendered.
        window->OnLogMessage("line <b>%1</b>", LogType(type));
        QCOMPARE(window->logList->count(), before + 1);
        QListWidgetItem* item = window->logList->item(before);
        QCOMPARE(item->text(), QString("line <b>%1</b>"));
        if (colour.isEmpty())
            QCOMPARE(item->foreground().style(), Qt::NoBrush);
        else
            QCOMPARE(item->foreground().color(), QColor(colour));
        QCOMPARE(window->logDock->isVisible(), opensDock);
        QCOMPARE(action(window.get(), "Log View")->isChecked(), opensDock);
    }

    void logLinesArriveFromWorkerThreads()
    {
        QVERIFY(startWindow());
        // The dock is hidden first so that its visibility afterwards proves the error line opened
        // it.
        window->logDock->hide();
        TestWindow* target = window.get();
        // The pool thread only posts the call: the queued connection runs OnLogMessage on the
        // window's thread. waitForFinished therefore waits for the posting, and the QTRY loop
        // spins the event loop that delivers it.
        QtConcurrent::run([target] {
            QMetaObject::invokeMethod(target, "OnLogMessage", Qt::QueuedConnection,
                                      Q_ARG(QString, "from a worker"), Q_ARG(LogType, LogError));
        }).waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(lines().contains("from a worker"), kWaitMs);
        QVERIFY(window->logDock->isVisible());
    }

    void openByButtonThenClose()
    {
        QVERIFY(startWindow());
        QSignalSpy opened(window.get(), &BasicMainWindow::CameraOpened);
        QSignalSpy closed(window.get(), &BasicMainWindow::CameraClosed);
        const CameraInfoMap info = openFirst();
        const QString name = info.value("Camera Name").toString();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0)->GetCameraName(), name);
        QVERIFY(lines().contains(QString("Camera opened: %1").arg(name)));
        // The wait cursor is gone again once the open has finished.
        QVERIFY(window->cursor().shape() != Qt::WaitCursor);

        // The tool asks to close its camera.
        emit window->CameraCloseRequested();
        // The close runs within the emit. CameraClosed carries the camera's name as its first
        // argument.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), name);
        QCOMPARE(lines().last(), QString("Camera closed: %1").arg(name));
        // The wait cursor was on exactly once, while the CameraClosed slots ran, and it is off
        // again afterwards.
        QCOMPARE(cursorsAtClose, QList<Qt::CursorShape>{Qt::WaitCursor});
        QVERIFY(window->cursor().shape() != Qt::WaitCursor);
        // Page 0 of the panel's button stack is its list page.
        QCOMPARE(part<QStackedWidget>(window->discoveryWidget, "buttonStack")->currentIndex(), 0);
    }

    void toolRefusingTheCameraClosesItAtOnce()
    {
        // A tool that cannot use the camera asks to close it from inside its CameraOpened slot.
        QVERIFY(startWindow());
        // A signal is connected to a signal: each CameraOpened emits CameraCloseRequested while
        // the open is still being delivered. This connection is made after startWindow's, so
        // received still gets the camera first.
        connect(window.get(), &BasicMainWindow::CameraOpened, window.get(),
                &BasicMainWindow::CameraCloseRequested);
        QSignalSpy closed(window.get(), &BasicMainWindow::CameraClosed);
        const CameraInfoMap info = openFirst();
        const QString name = info.value("Camera Name").toString();
        QCOMPARE(closed.count(), 1);
        // The last two log lines are the open and then the close, in that order.
        QCOMPARE(lines().mid(lines().size() - 2),
                 QStringList({QString("Camera opened: %1").arg(name),
                              QString("Camera closed: %1").arg(name)}));
        QCOMPARE(part<QStackedWidget>(window->discoveryWidget, "buttonStack")->currentIndex(), 0);
        QVERIFY(window->cursor().shape() != Qt::WaitCursor);
    }

    void openByDoubleClick()
    {
        QVERIFY(startWindow());
        const CameraInfoMap info = firstListed();
        // A double-click on the leaf opens the camera with no button press.
        doubleClick(window->discoveryWidget,
                    findLeaf(window->discoveryWidget, info.value("Extended ID").toString()));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0)->GetCameraName(), info.value("Camera Name").toString());
    }

    void refusedOpenLogsTheControllerError()
    {
        QVERIFY(startWindow());
        // The persistent fault makes every Open call on that simulated camera fail with
        // KstErrorInvalidAccess.
        KstSim::InjectCallFault(simId(firstListed()), KstSim::Call::Open, KstErrorInvalidAccess,
                                KstSim::Persistent);
        QSignalSpy opened(window.get(), &BasicMainWindow::CameraOpened);
        const CameraInfoMap info = openFirst();
        QCOMPARE(opened.count(), 0);
        QVERIFY(!lines().filter("Failed to open camera").isEmpty());
        // The failure line is red, and as an error it also opens the log dock.
        QCOMPARE(window->logList->item(window->logList->count() - 1)->foreground().color(),
                 QColor("red"));
        QVERIFY(window->logDock->isVisible());
        QVERIFY(lines().filter("Camera opened").isEmpty());
    }

    void refusedCloseSendsNothing()
    {
        QVERIFY(startWindow());
        const CameraInfoMap info = openFirst();
        QCOMPARE(received.size(), 1);
        // The fault is injected after the open, so only the close fails.
        KstSim::InjectCallFault(simId(info), KstSim::Call::Close, KstErrorOther,
                                KstSim::Persistent);
        QSignalSpy closed(window.get(), &BasicMainWindow::CameraClosed);
        emit window->CameraCloseRequested();
        // A refused close emits no CameraClosed. The last line names the camera's extended id
        // instead of its name.
        QCOMPARE(closed.count(), 0);
        QVERIFY(lines().filter("Camera closed").isEmpty());
        QVERIFY(lines().last().startsWith(
            QString("Failed to close camera %1").arg(info.value("Extended ID").toString())));
        // The panel went back to its list before the shell tried.
        QCOMPARE(part<QStackedWidget>(window->discoveryWidget, "buttonStack")->currentIndex(), 0);
        QVERIFY(window->cursor().shape() != Qt::WaitCursor);
        // The fault is cleared before cleanup destroys the window.
        KstSim::ClearFaults();
    }

    void unplugOfTheOpenCameraClosesIt()
    {
        QVERIFY(startWindow());
        QSignalSpy closed(window.get(), &BasicMainWindow::CameraClosed);
        const CameraInfoMap info = openFirst();
        QCOMPARE(received.size(), 1);
        const QString name = info.value("Camera Name").toString();
        const QString extId = info.value("Extended ID").toString();
        // The unplug report arrives asynchronously, hence the QTRY wait for the close.
        QVERIFY(KstSim::Unplug(simId(info)));
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, kWaitMs);
        QCOMPARE(closed.at(0).at(0).toString(), name);
        // A disconnect logs the name with the extended id in parentheses, and closes under the
        // wait cursor just as a requested close does.
        QCOMPARE(lines().last(), QString("Camera disconnected: %1 (%2)").arg(name, extId));
        QCOMPARE(cursorsAtClose, QList<Qt::CursorShape>{Qt::WaitCursor});
        QVERIFY(window->cursor().shape() != Qt::WaitCursor);
    }

    // Only the camera a tool holds is closed when it leaves. Another camera leaving, or the
    // tool's camera restarting after the tool let it go (its device reset), is no error.
    void onlyTheHeldCameraIsClosedWhenItLeaves()
    {
        QVERIFY(startWindow());
        QSignalSpy closed(window.get(), &BasicMainWindow::CameraClosed);
        QSignalSpy removed(window->discoveryWidget, &CameraDiscoveryWidget::CameraRemoved);
        const CameraInfoMap info = openFirst();
        QCOMPARE(received.size(), 1);
        // Takes the last record that is not the open camera.
        CameraInfoMap other;
        for (const CameraInfoMap& record : records(window->discoveryWidget))
            if (record.value("Extended ID") != info.value("Extended ID"))
                other = record;
        QVERIFY(!other.isEmpty());
        const int linesBefore = lines().size();

        // Another camera leaving removes its leaf but closes nothing.
        QVERIFY(KstSim::Unplug(simId(other)));
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, kWaitMs);
        QCOMPARE(closed.count(), 0);

        // The test, acting as the tool, deletes its camera and so lets it go before the device is
        // reset.
        delete received.takeFirst();
        QVERIFY(KstSim::ResetDevice(simId(info), 200));
        // The reset's CameraRemoved comes through, but no close, no log line and no log dock
        // follow.
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 2, kWaitMs);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(lines().size(), linesBefore);
        QVERIFY(!window->logDock->isVisible());
    }

    void firmwareUpdateIgnoresThreeReports()
    {
        QVERIFY(startWindow());
        const CameraInfoMap info = openFirst();
        const QString name = info.value("Camera Name").toString();
        const QString extId = info.value("Extended ID").toString();
        QSignalSpy closed(window.get(), &BasicMainWindow::CameraClosed);
        // Calls the disconnect handler directly with the open camera's ids, as an unplug report
        // would.
        const auto report = [&] { window->OnCameraDisconnected(extId, name); };

        emit window->CameraFirmwareUpdateStarted(true);
        // Expected close count after each report. Reports 1 to 3 are ignored and report 4 closes.
        // Reports 5 to 7 are ignored and report 8 closes. So three reports are skipped before each
        // handled one while the upload runs.
        const QList<int> expected{0, 0, 0, 1, 1, 1, 1, 2};
        for (int closes : expected) {
            report();
            QCOMPARE(closed.count(), closes);
        }
        // A count left over from one upload shortens the next ignored run.
        report();
        report();
        QCOMPARE(closed.count(), 2);
        emit window->CameraFirmwareUpdateStarted(false);
        // Stopping and restarting the upload keeps that count, so report 11 is ignored and report
        // 12 closes.
        emit window->CameraFirmwareUpdateStarted(true);
        report();
        QCOMPARE(closed.count(), 2);
        report();
        QCOMPARE(closed.count(), 3);

        // Without an upload every report is handled.
        emit window->CameraFirmwareUpdateStarted(false);
        // With the upload over, each report closes and logs a disconnect line.
        report();
        QCOMPARE(closed.count(), 4);
        QCOMPARE(lines().last(), QString("Camera disconnected: %1 (%2)").arg(name, extId));
    }

    void apiErrorsBecomeRedLines()
    {
        QVERIFY(startWindow());
        // A panel ApiError becomes a log line with the same text and, as an error, opens the log
        // dock.
        emit window->discoveryWidget->ApiError("Failed to get camera for x (error: Unknown)");
        QCOMPARE(lines().last(), QString("Failed to get camera for x (error: Unknown)"));
        QVERIFY(window->logDock->isVisible());
    }

    void cameraSelectionIsLogged()
    {
        QVERIFY(startWindow());
        QSignalSpy selected(window.get(), &BasicMainWindow::CameraSelected);
        // Each call logs a selected or unselected line and re-emits CameraSelected with the same
        // flag.
        window->OnCameraSelected(true, "cam");
        window->OnCameraSelected(false, "cam");
        QCOMPARE(lines().mid(lines().size() - 2),
                 QStringList({"Camera selected: cam", "Camera unselected: cam"}));
        QCOMPARE(selected.count(), 2);
        QCOMPARE(selected.at(1).at(0).toBool(), false);
    }

    void aboutBox()
    {
        // The version is read when the About text is built, so it must be set before the trigger.
        QCoreApplication::setApplicationVersion("1.0.0.7");
        window = std::make_unique<TestWindow>();
        QString title, text;
        QWidget* owner = nullptr;
        // The box is replaced by a lambda that captures its arguments, so no modal dialog blocks
        // the test.
        window->showAboutBox = [&](QWidget* parent, const QString& t, const QString& m) {
            owner = parent;
            title = t;
            text = m;
        };
        action(window.get(), "About")->trigger();
        QCOMPARE(owner, window.get());
        QCOMPARE(title, QString("About"));
        // Before any default title is set, the name part is empty and the text starts with " is".
        QCOMPARE(text, QString(" is a Qt application using the KstCPP API.\nVersion: 1.0.0.7"));
        window->setDefaultWindowTitle("Rovik Tool");
        action(window.get(), "About")->trigger();
        QCOMPARE(text,
                 QString("Rovik Tool is a Qt application using the KstCPP API.\nVersion: 1.0.0.7"));
    }

    void closesWhileTheListIsRead()
    {
        // The window goes away during start-up and during a refresh; nothing is left running.
        window = std::make_unique<TestWindow>();
        // Destroyed while its first listing is still running.
        window.reset();
        QVERIFY(startWindow());
        window->discoveryWidget->RefreshCameraList();
        window.reset();
        // Every pool task must finish within the bound, which shows that nothing was left running
        // after either destruction.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(WaitBound::kMs));
    }
};

// Generates main, which runs each private slot between init and cleanup.
QTEST_MAIN(BasicMainWindowTest)
#include "tst_basicmainwindow.moc"
