#pragma once
#include "LogType.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class ApiController;
class QAction;
class CameraDiscoveryWidget;
class QDockWidget;
class QListWidget;
class QMenu;
class RVCamera;
class RVCameraManager;

// The main window every tool derives its own window from: the camera list dock, the log view,
// the "&View" and "&Help" menus, and the open, close and disconnect flows of the camera.
class BasicMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit BasicMainWindow(QWidget* parent = nullptr);
    ~BasicMainWindow() override;

    void setDefaultWindowTitle(const QString& title);
    QString AboutText() const;

    // The menu a right click on a dock's title bar or the menu bar opens: each dock by its
    // "&View" entry.
    QMenu* createPopupMenu() override;

    // Shows the About box; replaceable so that nothing modal runs where no one can answer it.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showAboutBox;

signals:
    void CameraOpened(RVCamera* cam);
    void CameraClosed(QString cameraName);
    void CameraCloseRequested();
    void CameraFirmwareUpdateStarted(bool started);
    void CameraSelected(bool state, QString cameraId);

public slots:
    void OnLogMessage(QString message, LogType type);
    void OnCameraOpenRequested(QString cameraExtId);
    void OnCameraCloseRequested(QString cameraExtId, QString cameraId);
    void OnCameraDisconnected(QString cameraExtId, QString cameraId);
    void OnApiControllerAvailable(std::shared_ptr<ApiController> newController);
    void OnCameraSelected(bool isSelected, QString cameraId);

protected:
    // A "&View" entry that shows and hides the dock, checked exactly while the dock shows.
    QAction* addViewToggle(QDockWidget* dock, const QString& text);

    QListWidget* logList;
    CameraDiscoveryWidget* discoveryWidget;
    std::shared_ptr<RVCameraManager> cameraManager;
    QMenu* viewMenu;
    QDockWidget* cameraListDock;
    QDockWidget* logDock;
    QString defaultWindowTitle;
    std::uint8_t ignoredDisconnectCount = 0;
    bool firmwareUpdateInProgress = false;
    // The camera handed to the tool, until the tool deletes it (a closed camera, or one the tool
    // gave up for its device reset), and its extended ID.
    QPointer<RVCamera> openCamera;
    QString openCameraId;

private:
    // The "&View" entry of each dock, by the dock's own toggle action.
    QHash<QAction*, QAction*> viewToggles;

    // Closes the named camera with the wait cursor shown; when the camera layer agrees, announces
    // the close and logs the line.
    void CloseCamera(const QString& cameraExtId, const QString& cameraName, const QString& logLine);
};
