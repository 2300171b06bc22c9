/*
 * Builds the shared tool window and routes camera events through it. The discovery panel's open,
 * close and removal signals reach the slots here, which call the camera manager and re-announce
 * the outcome through this window's own signals. The manager exists only once the panel reports a
 * controller, so open and close requests before that do nothing. openCamera and openCameraId
 * remember the opened camera so that a later disconnect is acted on only for it. Every outcome
 * goes to the log list, which appears on errors.
 */
#include "BasicMainWindow.h"

#include "CameraDiscoveryWidget.h"
#include "WaitCursor.h"
#include "rvcamera.h"
#include "rvcameramanager.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

// Not the dock's own toggle action: Qt disables that one for a dock that cannot be closed.
QAction* BasicMainWindow::addViewToggle(QDockWidget* dock, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setCheckable(true);
    // Showing or hiding a dock changes how much room the window needs, so the window is resized to
    // fit after each toggle.
    connect(action, &QAction::triggered, this, [this, dock](bool checked) {
        dock->setVisible(checked);
        adjustSize();
    });
    // The dock reports its visibility back, so the entry stays checked even when the dock is shown
    // or hidden some other way.
    connect(dock, &QDockWidget::visibilityChanged, action, &QAction::setChecked);
    viewMenu->addAction(action);
    // Keyed by the dock's own action so that createPopupMenu can find that action and swap it.
    viewToggles.insert(dock->toggleViewAction(), action);
    return action;
}

QMenu* BasicMainWindow::createPopupMenu()
{
    QMenu* menu = QMainWindow::createPopupMenu();
    if (!menu)
        return nullptr;
    // Each dock's own toggle action is replaced in place by its "&View" entry; entries not in
    // viewToggles stay as Qt made them.
    for (QAction* entry : menu->actions()) {
        if (QAction* toggle = viewToggles.value(entry)) {
            menu->insertAction(entry, toggle);
            menu->removeAction(entry);
        }
    }
    return menu;
}

BasicMainWindow::BasicMainWindow(QWidget* parent) : QMainWindow(parent)
{
    showAboutBox = [](QWidget* owner, const QString& title, const QString& text) {
        QMessageBox::about(owner, title, text);
    };

    logList = new QListWidget(this);
    setWindowIcon(QIcon(QStringLiteral(":/Images/res/Corvane.ico")));
    viewMenu = menuBar()->addMenu(tr("&View"));
    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));

    auto* aboutAction = new QAction(tr("About"), this);
    connect(aboutAction, &QAction::triggered, this,
            [this] { showAboutBox(this, tr("About"), AboutText()); });
    helpMenu->addAction(aboutAction);
    auto* aboutQtAction = new QAction(tr("About Qt"), this);
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);
    helpMenu->addAction(aboutQtAction);

    cameraListDock = new QDockWidget(tr("Camera List"), this);
    cameraListDock->setObjectName(QStringLiteral("cameraListDock"));
    discoveryWidget = new CameraDiscoveryWidget;

    // Registered by name so that these types can travel through queued signal connections.
    qRegisterMetaType<LogType>("LogType");
    qRegisterMetaType<RVCamera*>("RVCamera*");

    connect(discoveryWidget, &CameraDiscoveryWidget::CameraOpened, this,
            &BasicMainWindow::OnCameraOpenRequested);
    connect(discoveryWidget, &CameraDiscoveryWidget::CameraClosed, this,
            &BasicMainWindow::OnCameraCloseRequested);
    connect(discoveryWidget, &CameraDiscoveryWidget::CameraRemoved, this,
            &BasicMainWindow::OnCameraDisconnected);
    connect(discoveryWidget, &CameraDiscoveryWidget::ApiError, this,
            [this](const QString& text) { OnLogMessage(text, LogError); });
    connect(this, &BasicMainWindow::CameraCloseRequested, discoveryWidget,
            [this] { discoveryWidget->OnCameraStatusChanged(false); });
    connect(discoveryWidget, &CameraDiscoveryWidget::ApiControllerAvailable, this,
            &BasicMainWindow::OnApiControllerAvailable);
    // The flag is kept exactly as sent; OnCameraDisconnected reads it.
    connect(this, &BasicMainWindow::CameraFirmwareUpdateStarted, this,
            [this](bool started) { firmwareUpdateInProgress = started; });

    cameraListDock->setWidget(discoveryWidget);
    addDockWidget(Qt::BottomDockWidgetArea, cameraListDock);
    cameraListDock->setContentsMargins(5, 5, 5, 5);
    addViewToggle(cameraListDock, tr("Camera List"));

    logDock = new QDockWidget(tr("Log View"), this);
    logDock->setObjectName(QStringLiteral("logDock"));
    logDock->setContentsMargins(5, 5, 5, 5);
    logDock->setWidget(logList);
    addDockWidget(Qt::TopDockWidgetArea, logDock);
    // The log starts hidden; the first error message shows it.
    logDock->hide();
    addViewToggle(logDock, tr("Log View"));

    setMinimumSize(600, 600);
}

BasicMainWindow::~BasicMainWindow()
{
    defaultWindowTitle.clear();
    // Releases the window's reference to the camera manager in the destructor body, while the
    // window's child widgets still exist.
    cameraManager.reset();
}

void BasicMainWindow::setDefaultWindowTitle(const QString& title)
{
    defaultWindowTitle = title;
    setWindowTitle(title);
}

QString BasicMainWindow::AboutText() const
{
    return tr("%1 is a Qt application using the KstCPP API.").arg(defaultWindowTitle) +
           QLatin1Char('\n') + tr("Version: %1").arg(QCoreApplication::applicationVersion());
}

void BasicMainWindow::OnLogMessage(QString message, LogType type)
{
    auto* item = new QListWidgetItem(message);
    // Errors are drawn red and warnings yellow; other types keep the list's colour.
    if (type == LogError)
        item->setForeground(QBrush(QColor(QStringLiteral("red"))));
    else if (type == LogWarning)
        item->setForeground(QBrush(QColor(QStringLiteral("yellow"))));
    logList->addItem(item);
    logList->scrollToItem(item);
    if (type == LogError) {
        logDock->show();
        adjustSize();
    }
}

void BasicMainWindow::OnCameraOpenRequested(QString cameraExtId)
{
    if (!cameraManager)
        return;
    WaitCursor wait(this);
    RVCamera* cam = cameraManager->Open(cameraExtId);
    // A failed open leaves the previous openCamera and openCameraId untouched and logs nothing.
    if (!cam)
        return;
    openCamera = cam;
    openCameraId = cameraExtId;
    OnLogMessage(tr("Camera opened: %1").arg(cam->GetCameraName()), LogInfo);
    emit CameraOpened(cam);
}

void BasicMainWindow::CloseCamera(const QString& cameraExtId, const QString& cameraName,
                                  const QString& logLine)
{
    if (!cameraManager)
        return;
    // Shown until the tool has reset its panel, which may wait for a running transfer.
    WaitCursor wait(this);
    // When Close refuses, nothing is announced or logged.
    if (!cameraManager->Close(cameraExtId))
        return;
    emit CameraClosed(cameraName);
    OnLogMessage(logLine, LogInfo);
}

void BasicMainWindow::OnCameraCloseRequested(QString cameraExtId, QString cameraId)
{
    CloseCamera(cameraExtId, cameraId, tr("Camera closed: %1").arg(cameraId));
}

void BasicMainWindow::OnCameraDisconnected(QString cameraExtId, QString cameraId)
{
    // Only a camera that a tool holds is closed here. Any other leaving, such as a camera
    // restarting after its device reset once the tool has let it go, is no error.
    if (!openCamera || cameraExtId != openCameraId)
        return;
    // During a firmware update the first three disconnects of the held camera are ignored: the
    // count goes 0, 1, 2, 3, and the fourth disconnect closes the camera and resets it to 0.
    if (firmwareUpdateInProgress && ignoredDisconnectCount < 3) {
        ++ignoredDisconnectCount;
        return;
    }
    // The count returns to 0 only on a close, so ignored disconnects carry over into a later
    // update.
    ignoredDisconnectCount = 0;
    CloseCamera(cameraExtId, cameraId,
                tr("Camera disconnected: %1 (%2)").arg(cameraId, cameraExtId));
}

void BasicMainWindow::OnApiControllerAvailable(std::shared_ptr<ApiController> newController)
{
    // Each new controller gets a fresh manager; the one held before is released by this pointer.
    cameraManager = std::make_shared<RVCameraManager>(std::move(newController), this);
}

void BasicMainWindow::OnCameraSelected(bool isSelected, QString cameraId)
{
    // Logged first, then forwarded unchanged to the window's listeners.
    OnLogMessage(isSelected ? tr("Camera selected: %1").arg(cameraId)
                            : tr("Camera unselected: %1").arg(cameraId),
                 LogInfo);
    emit CameraSelected(isSelected, cameraId);
}
