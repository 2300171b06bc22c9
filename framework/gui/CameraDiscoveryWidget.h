#pragma once
#include "ApiController.h"

#include <QFuture>
#include <QMetaType>
#include <QVector>
#include <QWidget>

#include <memory>

class CameraTreeModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeView;
template <typename T>
class QFutureWatcher;

Q_DECLARE_METATYPE(std::shared_ptr<ApiController>)

// The text the status line shows while the camera list is read.
extern const QString REFRESH_IN_PROGRESS_STR;

// Whether a model name belongs to a supported camera family; family receives the family's label
// (empty when none matches).
bool IsCameraModelCompatible(const QString& modelName, QString& family);

// Whether a refresh lists a camera: a non-empty record, and with the compatible filter on, a
// model name that is compatible once surrounding blanks are trimmed.
bool PassesRefreshFilter(const CameraInfoMap& info, bool compatibleOnly);
// Whether a plugged-in camera joins the tree: its model name is tested as it stands.
bool PassesPlugFilter(const CameraInfoMap& info, bool compatibleOnly);

// The camera list of a tool window: starts the camera system in the background, owns the
// camera-system controller, shows the cameras as a tree kept current by refreshes and plug
// events, and turns the user's open and close requests into signals.
class CameraDiscoveryWidget : public QWidget {
    Q_OBJECT
public:
    explicit CameraDiscoveryWidget(QWidget* parent = nullptr);
    ~CameraDiscoveryWidget() override;

    std::shared_ptr<ApiController> GetApiController() const;

signals:
    void CameraOpened(QString cameraExtId);
    void CameraClosed(QString cameraExtId, QString cameraName);
    void CameraRemoved(QString cameraExtId, QString cameraName);
    void ApiError(QString errorMessage);
    void KstSystemReady();
    void ApiControllerAvailable(std::shared_ptr<ApiController> newController);

public slots:
    void OnCameraStatusChanged(bool status);
    void RefreshCameraList();
    void OnCameraListReady(QVector<CameraInfoMap> list);
    void InitApiController();

private:
    void Update_lblRefreshInfo();
    void OnAutoRefreshChanged(int state);
    void OnCameraPlugged(const QVariantMap& cameraInfo);
    void OnCameraUnplugged(const QVariantMap& cameraInfo);
    void OpenCameraAt(const QModelIndex& index);

    std::shared_ptr<ApiController> apiController;
    QTreeView* treeView;
    QStackedWidget* buttonStack;
    QPushButton* btnOpenSelected;
    QCheckBox* chkAutoRefresh;
    QCheckBox* chkCompatibleOnly;
    QLabel* lblRefreshInfo;
    bool refreshInProgress = false;
    CameraTreeModel* treeModel;

    QFutureWatcher<void>* startupWatcher;
    // The running tasks, waited for before the camera system shuts down.
    QFuture<void> startupTask;
    QFuture<QVector<CameraInfoMap>> refreshTask;
    bool startupCursorShown = false;
    // The camera whose leaf was current when it left the list: its leaf is made current again
    // when it comes back (as after a device reset), unless another leaf was chosen meanwhile.
    QString returningCameraId;
    bool droppingLeaf = false;
};
