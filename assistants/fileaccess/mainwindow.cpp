/*
 * Builds the assistant's window, with the file access panel in a fixed bottom dock that stays
 * hidden and disabled until a camera is bound. Opening a camera calls onInitAssistant, which binds
 * the camera to the panel and shows the dock in place of the camera list. Closing the camera, or
 * the panel's deviceReset signal, calls onResetAssistant, which undoes that. The panel's close
 * request, log and firmware signals go on to the base window's handlers.
 */
#include "mainwindow.h"

#include "rvcamera.h"
#include "rvfileaccess.h"

#include <QDockWidget>
#include <QIcon>
#include <QMenu>

MainWindow::MainWindow(QWidget* parent)
    : BasicMainWindow(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/Images/res/Corvane.ico")));

    fileAccessPanel = new RVKFileAccess(this);
    // Disabled until onInitAssistant binds a camera.
    fileAccessPanel->setEnabled(false);

    fileAccessDock = new QDockWidget(tr("File Access Assistant"), this, Qt::WindowFlags());
    // An empty title bar widget: the dock shows no title bar.
    fileAccessDock->setTitleBarWidget(new QWidget(this));
    fileAccessDock->setWidget(fileAccessPanel);
    // The dock cannot be closed, moved or floated, and only the bottom area holds it.
    fileAccessDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    fileAccessDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    fileAccessDock->setFloating(false);
    addDockWidget(Qt::BottomDockWidgetArea, fileAccessDock);
    fileAccessDock->hide();
    addViewToggle(fileAccessDock, tr("File Access Assistant"));

    connect(this, &BasicMainWindow::CameraOpened, this, &MainWindow::onInitAssistant);
    connect(this, &BasicMainWindow::CameraClosed, this, &MainWindow::onResetAssistant);
    connect(fileAccessPanel, &RVKFileAccess::deviceReset, this, &MainWindow::onResetAssistant);
    connect(fileAccessPanel, &RVKFileAccess::cameraCloseRequested, this,
            &BasicMainWindow::CameraCloseRequested);
    connect(fileAccessPanel, &RVKFileAccess::sendLogMessage, this, &BasicMainWindow::OnLogMessage);
    connect(fileAccessPanel, &RVKFileAccess::cameraFirmwareUpdateStarted, this,
            &BasicMainWindow::CameraFirmwareUpdateStarted);
}

MainWindow::~MainWindow() = default;

void MainWindow::onInitAssistant(RVCamera* cam)
{
    // A null camera is handled like a closed one.
    if (!cam) {
        onResetAssistant();
        return;
    }
    // Init fails when there is no camera or the camera has no file selector entries. The error is
    // then logged, and a close is requested through the panel's own signals, which the constructor
    // forwarded.
    if (!fileAccessPanel->Init(cam)) {
        emit fileAccessPanel->sendLogMessage(
            QStringLiteral("Camera not supported, file access control is unavailable."),
            LogError);
        emit fileAccessPanel->cameraCloseRequested();
        return;
    }
    cameraListDock->hide();
    fileAccessPanel->setEnabled(true);
    fileAccessDock->show();
    setWindowTitle(QStringLiteral("%1 - %2").arg(defaultWindowTitle, cam->GetCameraName()));
}

void MainWindow::onResetAssistant()
{
    setWindowTitle(defaultWindowTitle);
    // Reset also deletes the camera the panel held.
    fileAccessPanel->Reset();
    fileAccessPanel->setEnabled(false);
    cameraListDock->show();
    fileAccessDock->hide();
}
