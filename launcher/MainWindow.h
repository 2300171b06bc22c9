#pragma once

#include "CameraInfo.h"
#include "HardwareGroupConfig.h"
#include "LauncherConfig.h"
#include "ToolConfig.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

class ApplicationLauncher;

namespace Ui {
class MainWindow;
}

// The launcher's only window: frameless, fixed size, painted dark with rounded corners and
// dragged by its header. It lists the cameras it is given, recommends tools for the selected
// one and asks for a tool's start; it never touches a camera itself.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Configures the window once: configuration, transport-layer folders and the tool tiles.
    void loadConfig(const QString& installRoot);
    void setRefreshEnabled(bool enabled);

    // The rows of the camera table; rendered by the setSelectedCamera that always follows.
    void setCameras(const QVector<CameraInfo>& cameras);
    // The empty record means no selection.
    void setSelectedCamera(const CameraInfo& camera);

signals:
    void requestRefreshCameras();
    void requestLaunchTool(QString toolPath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();
    void renderCameraTable();
    void resizeCameraTableColumns();
    void initializeTools();
    void renderTools();

    void onCameraSelectionChanged();
    void showTransportLayerMenu(const QPoint& pos);
    void showAboutMenu();
    void openDocumentation();
    QString ctiFileForTransport(const QString& transportKey);

    Ui::MainWindow* ui;
    LauncherConfig config;
    QString installRoot;
    QStringList ctiSearchDirs;
    QVector<CameraInfo> cameras;
    CameraInfo selectedCamera;
    HardwareGroupConfig selectedGroup;
    QList<ApplicationLauncher*> launchers;
    QList<ToolConfig> launcherTools;
    QPoint dragPosition;
    bool dragging;
    int hoveredRow;
    QHash<QString, QString> ctiByTransport;
    QString platformKey;
};
