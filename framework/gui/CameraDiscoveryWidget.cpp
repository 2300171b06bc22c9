/*
 * Runs the camera system start-up on a pool thread, and when it finishes, builds the controller on
 * the GUI thread, announces it and starts the first refresh. A refresh clears the tree, reads the
 * camera records on a pool thread and fills the tree when the result comes back. After that, plug
 * and unplug events from the controller add and remove single leaves. Opening and closing are only
 * signalled: the panel's own handlers, connected first, swap the button page and lock or unlock
 * the tree before outside receivers act. Wait cursors are pushed for start-up and for each
 * refresh, and two flags make sure each is popped exactly once.
 */
#include "CameraDiscoveryWidget.h"

#include "CameraTreeModel.h"
#include "camerafamilies.h"

#include <QApplication>
#include <QCheckBox>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>
#include <vector>

const QString REFRESH_IN_PROGRESS_STR = QObject::tr("Refresh in progress...");

bool IsCameraModelCompatible(const QString& modelName, QString& family)
{
    // Built once, on whichever thread asks first; only read afterwards.
    static const std::vector<std::pair<QString, QRegularExpression>> kPatterns = [] {
        std::vector<std::pair<QString, QRegularExpression>> rows;
        for (const Rovik::CameraFamily& row : Rovik::kCameraFamilies) {
            QRegularExpression pattern(QString::fromUtf8(row.pattern));
            pattern.optimize();  // compiled here, not on a first match racing another thread
            rows.emplace_back(QString::fromUtf8(row.label), std::move(pattern));
        }
        return rows;
    }();
    // Rows are tried in table order and the first match wins, so a name matching two patterns gets
    // the earlier family's label.
    for (const auto& row : kPatterns) {
        if (row.second.match(modelName).hasMatch()) {
            family = row.first;
            return true;
        }
    }
    family.clear();
    return false;
}

bool PassesRefreshFilter(const CameraInfoMap& info, bool compatibleOnly)
{
    // An empty record is dropped even with the filter off.
    if (info.isEmpty())
        return false;
    if (!compatibleOnly)
        return true;
    // A missing model name reads as empty and fails the filter.
    const QString model = info.value(QStringLiteral("Model Name")).toString().trimmed();
    QString family;
    return !model.isEmpty() && IsCameraModelCompatible(model, family);
}

bool PassesPlugFilter(const CameraInfoMap& info, bool compatibleOnly)
{
    QString family;
    // Unlike the refresh filter, an empty record passes when the filter is off, and the name is
    // not trimmed. A name with surrounding blanks can therefore be kept by a refresh yet dropped
    // on plug-in.
    return !compatibleOnly ||
           IsCameraModelCompatible(info.value(QStringLiteral("Model Name")).toString(), family);
}

namespace {
// The refresh task, run on a pool thread: reads the camera list and the records, in the camera
// system's order, keeping only compatible cameras when asked to. It takes no reference of its own
// to the controller: the task object outlives its finished report for a moment, and its last
// reference would destroy the controller on the pool thread after the camera system shut down.
// The panel keeps the controller until the task has finished.
QVector<CameraInfoMap> ListCameras(ApiController* controller, bool compatibleOnly)
{
    QVector<CameraInfoMap> result;
    // Each camera's record is fetched one by one through the same controller; a rejected record is
    // simply left out, so the result may be shorter than the camera list.
    const std::vector<KstCPP::CameraPtr> cameras = controller->UpdateCamerasList();
    for (const KstCPP::CameraPtr& camera : cameras) {
        const CameraInfoMap info = controller->GetCameraInfo(camera);
        if (PassesRefreshFilter(info, compatibleOnly))
            result.append(info);
    }
    return result;
}

QWidget* rowOf(std::initializer_list<QWidget*> widgets, bool leadingSpacer)
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (leadingSpacer)
        layout->addStretch(1);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return page;
}
}  // namespace

CameraDiscoveryWidget::CameraDiscoveryWidget(QWidget* parent) : QWidget(parent)
{
    // Registered so that these types can be carried by queued signal connections.
    qRegisterMetaType<std::shared_ptr<ApiController>>("std::shared_ptr<ApiController>");
    qRegisterMetaType<CameraInfoMap>("CameraInfoMap");
    qRegisterMetaType<QVector<CameraInfoMap>>("QVector<CameraInfoMap>");

    treeView = new QTreeView(this);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->header()->hide();
    treeModel = new CameraTreeModel(this);
    treeView->setModel(treeModel);

    chkCompatibleOnly = new QCheckBox(tr("Compatible only"));
    chkCompatibleOnly->setObjectName(QStringLiteral("chkCompatibleOnly"));
    chkCompatibleOnly->setToolTip(tr("Show compatible cameras only"));
    // Checked before connecting, so setting it here starts no refresh.
    chkCompatibleOnly->setChecked(true);
    connect(chkCompatibleOnly, &QCheckBox::stateChanged, this,
            &CameraDiscoveryWidget::RefreshCameraList);

    chkAutoRefresh = new QCheckBox(tr("Auto refresh"));
    chkAutoRefresh->setObjectName(QStringLiteral("chkAutoRefresh"));
    chkAutoRefresh->setToolTip(tr("Enable or disable the automatic refresh of the list of cameras"));
    connect(chkAutoRefresh, &QCheckBox::stateChanged, this,
            &CameraDiscoveryWidget::OnAutoRefreshChanged);
    // The box's state reaches the camera system when InitApiController passes it to the new
    // controller.
    chkAutoRefresh->setChecked(true);

    btnOpenSelected = new QPushButton(tr("Open Selected Camera"));
    btnOpenSelected->setObjectName(QStringLiteral("btnOpenSelected"));
    // Enabled only when a leaf becomes current, by the currentChanged handler below.
    btnOpenSelected->setEnabled(false);
    connect(btnOpenSelected, &QPushButton::clicked, this, [this] { OnCameraStatusChanged(true); });
    // The row double-clicked, not the one current before: the view reports double-clicks on
    // disabled rows too, without making them current.
    connect(treeView, &QTreeView::doubleClicked, this, &CameraDiscoveryWidget::OpenCameraAt);

    auto* btnRefresh = new QPushButton(tr("Refresh"));
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    connect(btnRefresh, &QPushButton::clicked, this, &CameraDiscoveryWidget::RefreshCameraList);
    QWidget* listPage = rowOf({chkCompatibleOnly, chkAutoRefresh, btnOpenSelected, btnRefresh}, false);

    auto* btnCloseCamera = new QPushButton(tr("Close Camera"));
    btnCloseCamera->setObjectName(QStringLiteral("btnCloseCamera"));
    QWidget* closePage = rowOf({btnCloseCamera}, true);
    connect(btnCloseCamera, &QPushButton::clicked, this, [this] { OnCameraStatusChanged(false); });

    buttonStack = new QStackedWidget;
    buttonStack->setObjectName(QStringLiteral("buttonStack"));
    buttonStack->addWidget(listPage);
    buttonStack->addWidget(closePage);
    // Page 0 holds the list controls and page 1 only the close button; the open and close handlers
    // switch between them.
    buttonStack->setCurrentIndex(0);

    lblRefreshInfo = new QLabel(REFRESH_IN_PROGRESS_STR);
    lblRefreshInfo->setObjectName(QStringLiteral("lblRefreshInfo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblRefreshInfo);
    layout->addWidget(treeView, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch(1);
    buttonRow->addWidget(buttonStack);
    layout->addLayout(buttonRow);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The label shows the refresh text from construction until the first list has been read.
    lblRefreshInfo->setVisible(true);

    // Made before any outside receiver connects, so the panel changes state before the shell acts.
    connect(this, &CameraDiscoveryWidget::CameraOpened, this, [this] {
        buttonStack->setCurrentIndex(1);
        treeView->setEnabled(false);
    });
    connect(this, &CameraDiscoveryWidget::CameraClosed, this, [this] {
        buttonStack->setCurrentIndex(0);
        treeView->setEnabled(true);
    });

    connect(treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Only a row without children, a camera leaf, can be opened; rows with children
                // and an invalid index disable the button.
                btnOpenSelected->setEnabled(current.isValid() &&
                                            !treeModel->hasChildren(current));
                // A valid current index chosen while no leaf is being dropped counts as the user's
                // choice and cancels the reselection of a returning camera.
                if (current.isValid() && !droppingLeaf)
                    returningCameraId.clear();
            });
    // The tree is expanded again after every insert or removal, so rows added under a collapsed
    // parent are visible.
    connect(treeModel, &QAbstractItemModel::rowsInserted, treeView, &QTreeView::expandAll);
    connect(treeModel, &QAbstractItemModel::rowsRemoved, treeView, &QTreeView::expandAll);

    // The watcher delivers finished on this object's thread, so the controller is built on the GUI
    // thread.
    connect(this, &CameraDiscoveryWidget::KstSystemReady, this,
            &CameraDiscoveryWidget::InitApiController);
    startupWatcher = new QFutureWatcher<void>(this);
    connect(startupWatcher, &QFutureWatcher<void>::finished, this,
            &CameraDiscoveryWidget::KstSystemReady);

    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    startupCursorShown = true;
    // Startup runs on a pool thread; the destructor waits for it before calling Shutdown.
    startupTask = QtConcurrent::run([] { KstCPP::KstSystem::GetInstance().Startup(); });
    startupWatcher->setFuture(startupTask);
}

CameraDiscoveryWidget::~CameraDiscoveryWidget()
{
    // A start-up or refresh task still running must not overlap the shutdown nor outlive the
    // controller; their results are dropped with the panel.
    startupTask.waitForFinished();
    refreshTask.waitForFinished();
    // Override cursors stack, so each one still pushed is popped once: one for an unfinished
    // start-up, one for an unfinished refresh.
    if (startupCursorShown)
        QGuiApplication::restoreOverrideCursor();
    if (refreshInProgress)
        QGuiApplication::restoreOverrideCursor();
    KstCPP::KstSystem::GetInstance().Shutdown();
    // Normally the last reference; should another remain, the QObject tree must not delete the
    // controller under it as well.
    if (apiController)
        apiController->setParent(nullptr);
    apiController.reset();
}

std::shared_ptr<ApiController> CameraDiscoveryWidget::GetApiController() const
{
    return apiController;
}

void CameraDiscoveryWidget::InitApiController()
{
    // A refresh still reading through a previous controller finishes before that one may go.
    refreshTask.waitForFinished();
    // Parented to this panel and owned by the shared pointer as well; the destructor removes the
    // parent before the last release.
    auto* controller = new ApiController(this);
    apiController.reset(controller);

    connect(controller, &ApiController::ApiError, this, &CameraDiscoveryWidget::ApiError);
    connect(controller, &ApiController::CameraOpenStateChanged, treeModel,
            &CameraTreeModel::OnCameraAccessChanged);
    connect(controller, &ApiController::CameraAdded, treeModel,
            [this](const QVariantMap& info) { OnCameraPlugged(info); });
    connect(controller, &ApiController::CameraRemoved, this,
            [this](const QVariantMap& info) { OnCameraUnplugged(info); });

    controller->enableAutomaticDiscovery(chkAutoRefresh->isChecked());
    // Announced before the first refresh so that listeners, such as the main window building its
    // camera manager, have the controller before any camera is listed.
    emit ApiControllerAvailable(apiController);

    if (startupCursorShown) {
        QGuiApplication::restoreOverrideCursor();
        startupCursorShown = false;
    }
    RefreshCameraList();
}

void CameraDiscoveryWidget::RefreshCameraList()
{
    // A second refresh while one runs, or any refresh before the controller exists, is ignored.
    if (refreshInProgress || !apiController)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    refreshInProgress = true;
    lblRefreshInfo->show();
    lblRefreshInfo->setText(REFRESH_IN_PROGRESS_STR);
    btnOpenSelected->setEnabled(false);
    // The tree is emptied at once; when the result arrives, the new list replaces whatever the
    // tree then holds.
    treeModel->Init({});

    // One watcher per refresh, deleted after it has delivered its result.
    auto* watcher = new QFutureWatcher<QVector<CameraInfoMap>>(this);
    connect(watcher, &QFutureWatcher<QVector<CameraInfoMap>>::finished, this, [this, watcher] {
        OnCameraListReady(watcher->result());
        watcher->deleteLater();
    });
    // The checkbox is read here on the GUI thread and passed by value, since widgets are not to be
    // touched from the pool thread.
    const bool compatibleOnly = chkCompatibleOnly->isChecked();
    // refreshTask is kept so that InitApiController and the destructor can wait for it.
    refreshTask = QtConcurrent::run(ListCameras, apiController.get(), compatibleOnly);
    watcher->setFuture(refreshTask);
}

void CameraDiscoveryWidget::OnCameraListReady(QVector<CameraInfoMap> list)
{
    if (auto* model = qobject_cast<CameraTreeModel*>(treeView->model()))
        model->Init(list);
    treeView->expandAll();
    treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The flag is cleared before Update_lblRefreshInfo, which returns early while it is set; its
    // old value decides whether this refresh's cursor is popped.
    const bool cursorShown = refreshInProgress;
    refreshInProgress = false;
    Update_lblRefreshInfo();
    if (cursorShown)
        QGuiApplication::restoreOverrideCursor();
}

void CameraDiscoveryWidget::OnCameraPlugged(const QVariantMap& cameraInfo)
{
    if (!PassesPlugFilter(cameraInfo, chkCompatibleOnly->isChecked()))
        return;
    treeModel->OnCameraAdded(cameraInfo);
    const QString extendedId = cameraInfo.value(QStringLiteral("Extended ID")).toString();
    if (!returningCameraId.isEmpty() && extendedId == returningCameraId)
        treeView->setCurrentIndex(treeModel->IndexOfCamera(extendedId));
    Update_lblRefreshInfo();
}

void CameraDiscoveryWidget::OnCameraUnplugged(const QVariantMap& cameraInfo)
{
    const QString extendedId = cameraInfo.value(QStringLiteral("Extended ID")).toString();
    const QModelIndex current = treeView->currentIndex();
    // Decided before the model changes, because after the removal the current index points
    // elsewhere.
    const bool wasCurrent = current.isValid() && !treeModel->hasChildren(current) &&
                            treeModel->GetCameraExtId(current) == extendedId;
    // The view moves the current leaf to a neighbour; that is no choice of the user's.
    droppingLeaf = true;
    treeModel->OnCameraRemoved(cameraInfo);
    droppingLeaf = false;
    if (wasCurrent)
        returningCameraId = extendedId;
    // Any camera removal resets the panel to the list page with the tree enabled; whether the open
    // camera is closed is left to receivers of CameraRemoved.
    buttonStack->setCurrentIndex(0);
    emit CameraRemoved(extendedId, cameraInfo.value(QStringLiteral("Camera Name")).toString());
    treeView->setEnabled(true);
    Update_lblRefreshInfo();
}

void CameraDiscoveryWidget::OnAutoRefreshChanged(int state)
{
    // A zero return means the change was accepted; with no controller yet, or any other return,
    // the failure is reported through ApiError.
    if (apiController && apiController->enableAutomaticDiscovery(state == Qt::Checked) == 0)
        return;
    const QString action = state == Qt::Checked ? tr("enable") : tr("disable");
    emit ApiError(tr("Failed to %1 the automatic refresh of cameras").arg(action));
}

void CameraDiscoveryWidget::OnCameraStatusChanged(bool status)
{
    const QModelIndex index = treeView->currentIndex();
    if (status) {
        OpenCameraAt(index);
        return;
    }
    auto* model = qobject_cast<CameraTreeModel*>(treeView->model());
    // Closing needs a current leaf; with none, nothing is signalled.
    if (!model || !index.isValid() || model->hasChildren(index))
        return;
    // The panel's own handler runs first, showing the list page and enabling the tree again before
    // a receiver carries out the close.
    emit CameraClosed(model->GetCameraExtId(index), model->GetCameraName(index));
}

void CameraDiscoveryWidget::OpenCameraAt(const QModelIndex& index)
{
    auto* model = qobject_cast<CameraTreeModel*>(treeView->model());
    // Only a camera leaf that offers full access (an enabled row) can be opened.
    if (!model || !index.isValid() || model->hasChildren(index) || !(model->flags(index) & Qt::ItemIsEnabled))
        return;
    // The panel's own handler then shows the close page and locks the tree, so no second camera
    // can be chosen while one is open.
    emit CameraOpened(model->GetCameraExtId(index));
}

void CameraDiscoveryWidget::Update_lblRefreshInfo()
{
    // A plug event during a refresh finds the tree cleared for the coming list: the label goes on
    // saying that the refresh runs until the list is there.
    if (refreshInProgress)
        return;
    const int rows = treeModel->rowCount();
    lblRefreshInfo->setVisible(rows == 0);
    // With no rows and the filter on, this reads "No compatible cameras found"; with the filter
    // off, "No cameras found".
    if (rows == 0)
        lblRefreshInfo->setText(tr("No %1cameras found")
                                    .arg(chkCompatibleOnly->isChecked() ? tr("compatible ")
                                                                        : QString()));
}
