#pragma once

#include "CameraInfo.h"

#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class CameraObserver;
class InterfaceObserver;
class KestraCameraProvider;
class LauncherDialogs;
class MainWindow;
class QMenu;
class QSystemTrayIcon;

// The launcher's spine: owns the window, the camera provider, the list observers and the tray
// icon; starts and stops the camera system, runs every camera scan on the global thread pool
// and starts the tools.
class ApplicationController : public QObject
{
    Q_OBJECT

public:
    explicit ApplicationController(QObject* parent = nullptr);
    ~ApplicationController() override;

    // Starts the camera system, the observers and the provider, and configures the window.
    bool init();
    // First scan, window shown, event loop.
    int run();

    // Replaces the message boxes (tests answer them without blocking).
    void setDialogs(std::unique_ptr<LauncherDialogs> replacement);

public slots:
    void refreshCameras();
    void onCameraListReady(const QVector<CameraInfo>& cameras);
    void launchTool(const QString& toolPath);
    void minimizeToTray();
    void closeApp();
    void showFromTray();

private:
    void setupTray();
    void onScanFinished();

    QString installRoot;
    QVector<CameraInfo> cameraList;
    MainWindow* mainWindow;
    KestraCameraProvider* cameraProvider;
    QSystemTrayIcon* trayIcon;
    QMenu* trayMenu;
    QMutex observerMutex;
    std::shared_ptr<CameraObserver> cameraObserver;
    std::shared_ptr<InterfaceObserver> interfaceObserver;
    std::atomic<bool> refreshing;
    QFutureWatcher<QVector<CameraInfo>> scanWatcher;
    std::unique_ptr<LauncherDialogs> dialogs;
};
