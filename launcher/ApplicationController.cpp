/*
 * Wires the window's refresh and launch requests to this controller and runs the launcher's
 * lifetime in a fixed order: construct, then init (which must return true), then run. init starts
 * the camera system, registers both list observers and creates the provider. Each scan runs
 * listCameras on a pool thread; its result returns through scanWatcher's finished signal to
 * onScanFinished and then onCameraListReady on the GUI thread. The refreshing flag keeps at most
 * one scan in flight. The destructor undoes init in reverse order before it deletes the provider
 * and the window.
 */
#include "ApplicationController.h"

#include "CameraObserver.h"
#include "InstallRootResolver.h"
#include "InterfaceObserver.h"
#include "KestraCameraProvider.h"
#include "LauncherDialogs.h"
#include "MainWindow.h"
#include "ToolStart.h"

#include <KstCPP/KstCPP.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QtConcurrent>

namespace {

// QApplication keeps override cursors on a stack, so one restore call would leave earlier pushes
// in effect.
void restoreAllOverrideCursors()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

}  // namespace

ApplicationController::ApplicationController(QObject* parent)
    : QObject(parent),
      mainWindow(new MainWindow()),
      cameraProvider(nullptr),
      trayIcon(nullptr),
      trayMenu(nullptr),
      refreshing(false),
      dialogs(std::make_unique<LauncherDialogs>())
{
    // Resolved once here and used for both the window's configuration and every tool start.
    installRoot = InstallRootResolver::resolve();
    connect(mainWindow, &MainWindow::requestRefreshCameras, this, &ApplicationController::refreshCameras);
    connect(mainWindow, &MainWindow::requestLaunchTool, this, &ApplicationController::launchTool);
    connect(&scanWatcher, &QFutureWatcher<QVector<CameraInfo>>::finished, this,
            &ApplicationController::onScanFinished);
    // Called after mainWindow exists, because the tray icon is taken from the window's icon.
    setupTray();
}

ApplicationController::~ApplicationController()
{
    // A running scan is not interrupted: wait for it before the camera system stops.
    scanWatcher.cancel();
    // The scan lambda holds the raw provider pointer that is deleted further down, so waiting here
    // keeps the provider alive while listCameras runs.
    scanWatcher.waitForFinished();
    // No callback may run once the observers' mutex and this object are gone: unregister them
    // before the camera system stops.
    KstCPP::KstSystem& system = KstCPP::KstSystem::GetInstance();
    if (cameraObserver)
        system.UnregisterCameraListObserver(cameraObserver);
    if (interfaceObserver)
        system.UnregisterInterfaceListObserver(interfaceObserver);
    // Shutdown comes only after both unregistrations, so no observer is called during or after it.
    system.Shutdown();
    delete cameraProvider;
    // mainWindow has no parent and is deleted by hand; trayMenu is its child and goes with it,
    // while trayIcon is a child of this object.
    delete mainWindow;
}

void ApplicationController::setDialogs(std::unique_ptr<LauncherDialogs> replacement)
{
    // Set this before init so that init's error boxes already use the replacement.
    dialogs = std::move(replacement);
}

void ApplicationController::setupTray()
{
    // Without a tray, trayIcon stays null and minimizeToTray minimizes the window instead of
    // hiding it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(mainWindow->windowIcon());
    trayIcon->setToolTip(tr("Kestra X - Application Launcher"));

    trayMenu = new QMenu(mainWindow);
    connect(trayMenu->addAction(tr("Show")), &QAction::triggered, this, &ApplicationController::showFromTray);
    trayMenu->addSeparator();
    connect(trayMenu->addAction(tr("Exit")), &QAction::triggered, this, &ApplicationController::closeApp);
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            showFromTray();
    });
    trayIcon->show();
}

bool ApplicationController::init()
{
    KstCPP::KstSystem& system = KstCPP::KstSystem::GetInstance();
    // A nonzero code aborts init before any observer or provider exists, so refreshCameras then
    // returns at once.
    if (system.Startup() != 0)
        return false;

    cameraObserver = std::make_shared<CameraObserver>(&observerMutex);
    // A failed registration is reported but not fatal; camera-list changes then no longer trigger
    // a rescan. The observer's signal is emitted on the notification thread, so the auto
    // connection queues it to this thread, and the slot drops both arguments.
    if (system.RegisterCameraListObserver(cameraObserver) != 0) {
        dialogs->critical(nullptr, QStringLiteral("Error"), QStringLiteral("Unable to register camera list observer"));
    } else {
        connect(cameraObserver.get(), &CameraObserver::updateDeviceList, this, &ApplicationController::refreshCameras);
    }

    // The interface observer's signal is connected to nothing here; its registration only reports
    // failure.
    interfaceObserver = std::make_shared<InterfaceObserver>(&observerMutex);
    if (system.RegisterInterfaceListObserver(interfaceObserver) != 0)
        dialogs->critical(nullptr, QStringLiteral("Error"), QStringLiteral("Unable to register interface list observer"));

    // Deleting first keeps a repeated init from leaking the earlier provider.
    delete cameraProvider;
    cameraProvider = new KestraCameraProvider();
    mainWindow->loadConfig(installRoot);
    return true;
}

int ApplicationController::run()
{
    // Starts the first scan before the window shows, so the window opens with the placeholder row.
    refreshCameras();
    mainWindow->show();
    return QApplication::exec();
}

void ApplicationController::refreshCameras()
{
    // A notification can arrive while an error box of init runs its own event loop, before the
    // provider exists: there is nothing to scan with yet.
    if (refreshing.load() || !cameraProvider)
        return;
    // Set and cleared only on the GUI thread; it is cleared in onCameraListReady.
    refreshing.store(true);
    mainWindow->setRefreshEnabled(false);
    CameraInfo placeholder;
    placeholder.vendorName = tr("Scanning...");
    mainWindow->setCameras({placeholder});
    // The old selection refers to a list that is being replaced, so it is cleared to the empty
    // record.
    mainWindow->setSelectedCamera(CameraInfo());
    // The pointer is copied so the pool thread never touches this object's members.
    const KestraCameraProvider* provider = cameraProvider;
    scanWatcher.setFuture(QtConcurrent::run([provider] { return provider->listCameras(); }));
}

void ApplicationController::onScanFinished()
{
    // A cancelled scan delivers no result; the previous list stays.
    if (scanWatcher.isCanceled() || scanWatcher.future().resultCount() == 0) {
        onCameraListReady(cameraList);
        return;
    }
    onCameraListReady(scanWatcher.result());
}

void ApplicationController::onCameraListReady(const QVector<CameraInfo>& cameras)
{
    // Kept so that a later scan that delivers no result can show this list again.
    cameraList = cameras;
    mainWindow->setCameras(cameraList);
    refreshing.store(false);
    mainWindow->setRefreshEnabled(true);
    mainWindow->setSelectedCamera(CameraInfo());
}

void ApplicationController::launchTool(const QString& toolPath)
{
    // Clears leftovers first, so the final restore below returns to the normal cursor rather than
    // to an older override.
    restoreAllOverrideCursors();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The tool is started on the GUI thread, which is blocked until startToolDetached returns.
    const bool started = startToolDetached(installRoot, toolPath);
    restoreAllOverrideCursors();
    if (!started)
        dialogs->warning(mainWindow, tr("Launch failed"), tr("Could not launch:\n%1").arg(toolPath));
}

void ApplicationController::minimizeToTray()
{
    // The window is hidden only when the tray icon can bring it back; otherwise it goes to the
    // taskbar.
    if (trayIcon && trayIcon->isVisible())
        mainWindow->hide();
    else
        mainWindow->showMinimized();
}

void ApplicationController::closeApp()
{
    // Ends the event loop that run entered, so run returns.
    QCoreApplication::quit();
}

void ApplicationController::showFromTray()
{
    // showNormal undoes both hide and minimize, then the window is raised to the foreground.
    mainWindow->showNormal();
    mainWindow->activateWindow();
}
