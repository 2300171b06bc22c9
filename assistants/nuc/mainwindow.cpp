/*
 * Hosts the NUC panel in a bottom dock that stays hidden and disabled until a camera opens and the
 * panel accepts it. Camera opened and closed signals drive onInitAssistant and onResetAssistant,
 * and the panel's close requests and log lines go back to the window.
 */
#include "mainwindow.h"

#include "rvcamera.h"
#include "rvnushadingcorrection.h"

#include <QDockWidget>
#include <QIcon>
#include <QMenu>

MainWindow::MainWindow(QWidget* parent)
    : BasicMainWindow(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/Images/res/Corvane.ico")));

    nucPanel = new RVKNUShadingCorrection(this);
    // Disabled until onInitAssistant has bound a camera.
    nucPanel->setEnabled(false);

    nucDock = new QDockWidget(tr("NUC Assistant"), this);
    // An empty title bar widget: the dock shows no title bar.
    nucDock->setTitleBarWidget(new QWidget(this));
    nucDock->setWidget(nucPanel);
    nucDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    nucDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    nucDock->setFloating(false);
    addDockWidget(Qt::BottomDockWidgetArea, nucDock);
    nucDock->hide();
    addViewToggle(nucDock, tr("NUC Assistant"));

    connect(this, &BasicMainWindow::CameraOpened, this, &MainWindow::onInitAssistant);
    connect(this, &BasicMainWindow::CameraClosed, this, &MainWindow::onResetAssistant);
    connect(nucPanel, &RVKNUShadingCorrection::cameraCloseRequested, this,
            &BasicMainWindow::CameraCloseRequested);
    connect(nucPanel, &RVKNUShadingCorrection::sendLogMessage, this,
            &BasicMainWindow::OnLogMessage);
}

MainWindow::~MainWindow() = default;

void MainWindow::onInitAssistant(RVCamera* camera)
{
    if (!camera) {
        // A null camera is handled as a close.
        onResetAssistant();
        return;
    }
    // On refusal the camera list comes back and the panel's own close request, wired to
    // CameraCloseRequested, closes the camera again.
    if (!nucPanel->Init(camera)) {
        cameraListDock->show();
        emit nucPanel->sendLogMessage(
            tr("Unsupported camera (%1). NUC map selection is unavailable.")
                .arg(camera->GetCameraName()),
            LogError);
        emit nucPanel->cameraCloseRequested();
        return;
    }
    cameraListDock->hide();
    nucDock->show();
    nucPanel->setEnabled(true);
    setWindowTitle(QStringLiteral("%1 - %2").arg(defaultWindowTitle, camera->GetCameraName()));
}

void MainWindow::onResetAssistant()
{
    setWindowTitle(defaultWindowTitle);
    // Reset runs before the panel is disabled and hidden, so the panel gives up its camera first.
    nucPanel->Reset();
    nucPanel->setEnabled(false);
    cameraListDock->show();
    nucDock->hide();
}
