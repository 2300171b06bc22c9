/*
 * Builds the assistant window around a hidden bottom dock that holds the defect pixel panel and is
 * shown or hidden only from the view toggle. Opening a camera binds it to the panel. On success
 * the camera list hides and the dock shows. On failure the error is logged and the panel asks the
 * shell to close the camera again. Closing a camera resets the panel and brings back the camera
 * list and the default title.
 */
#include "mainwindow.h"

#include "rvcamera.h"
#include "rvdefectpixelcorrection.h"

#include <QDockWidget>
#include <QIcon>
#include <QMenu>

MainWindow::MainWindow(QWidget* parent)
    : BasicMainWindow(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/Images/res/Corvane.ico")));

    defectPixelPanel = new RVKDefectPixelCorrection(this);
    // The panel stays disabled until onInitAssistant binds a camera to it.
    defectPixelPanel->setEnabled(false);

    defectPixelDock = new QDockWidget(tr("Defect Pixel Correction Assistant"), this);
    // An empty title bar widget: the dock shows no title bar.
    defectPixelDock->setTitleBarWidget(new QWidget(this));
    defectPixelDock->setWidget(defectPixelPanel);
    // With no features the user cannot close, move or float the dock.
    defectPixelDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    defectPixelDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    defectPixelDock->setFloating(false);
    addDockWidget(Qt::BottomDockWidgetArea, defectPixelDock);
    defectPixelDock->hide();
    addViewToggle(defectPixelDock, tr("Defect Pixel Correction Assistant"));

    connect(this, &BasicMainWindow::CameraOpened, this, &MainWindow::onInitAssistant);
    connect(this, &BasicMainWindow::CameraClosed, this, &MainWindow::onResetAssistant);
    connect(defectPixelPanel, &RVKDefectPixelCorrection::cameraCloseRequested, this,
            &BasicMainWindow::CameraCloseRequested);
    connect(defectPixelPanel, &RVKDefectPixelCorrection::sendLogMessage, this,
            &BasicMainWindow::OnLogMessage);
}

MainWindow::~MainWindow() = default;

void MainWindow::onInitAssistant(RVCamera* cam)
{
    // A null camera is handled like a closed one.
    if (!cam) {
        onResetAssistant();
        return;
    }
    if (!defectPixelPanel->Init(cam)) {
        cameraListDock->show();
        emit defectPixelPanel->sendLogMessage(
            tr("Unsupported camera (%1). Defect pixel map selection is unavailable.")
                .arg(cam->GetCameraName()),
            LogError);
        // This signal is connected to the shell's CameraCloseRequested, so the unsupported camera
        // is closed again.
        emit defectPixelPanel->cameraCloseRequested();
        return;
    }
    cameraListDock->hide();
    defectPixelDock->show();
    defectPixelPanel->setEnabled(true);
    setWindowTitle(QStringLiteral("%1 - %2").arg(defaultWindowTitle, cam->GetCameraName()));
}

void MainWindow::onResetAssistant()
{
    setWindowTitle(defaultWindowTitle);
    defectPixelPanel->Reset();
    defectPixelPanel->setEnabled(false);
    cameraListDock->show();
    defectPixelDock->hide();
}
