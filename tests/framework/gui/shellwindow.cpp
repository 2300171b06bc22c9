// A small tool window on the shell, for trying the camera list, open, close and unplug by hand
// against the simulated cameras (kstsim plugs and unplugs them from another terminal).
#include "BasicMainWindow.h"
#include "rvcamera.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <memory>

namespace {
// Runs the shared main window by hand with one extra dock that shows the open camera's name and
// offers a button that asks the base to close that camera.
class ShellWindow : public BasicMainWindow {
public:
    ShellWindow()
    {
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        cameraLabel = new QLabel(tr("No camera"));
        auto* closeButton = new QPushButton(tr("Close camera"));
        layout->addWidget(cameraLabel);
        layout->addWidget(closeButton);
        toolDock = new QDockWidget(tr("Tool"), this);
        toolDock->setWidget(panel);
        // The dock stays disabled until CameraOpened hands over a camera, and is disabled again on
        // CameraClosed, so the close button can only be pressed while a camera is held.
        toolDock->setEnabled(false);
        addDockWidget(Qt::BottomDockWidgetArea, toolDock);
        viewMenu->addAction(toolDock->toggleViewAction());

        connect(closeButton, &QPushButton::clicked, this, &BasicMainWindow::CameraCloseRequested);
        // The window takes ownership of the camera it is given, and reset deletes any camera held
        // before it. The camera list is hidden while a camera is open and shown again by the close
        // handler.
        connect(this, &BasicMainWindow::CameraOpened, this, [this](RVCamera* cam) {
            camera.reset(cam);
            cameraLabel->setText(cam->GetCameraName());
            toolDock->setEnabled(true);
            cameraListDock->hide();
            setWindowTitle(QStringLiteral("%1 - %2").arg(defaultWindowTitle, cam->GetCameraName()));
        });
        connect(this, &BasicMainWindow::CameraClosed, this, [this] {
            // Deletes the held camera before the label and title go back to their idle state.
            camera.reset();
            cameraLabel->setText(tr("No camera"));
            toolDock->setEnabled(false);
            setWindowTitle(defaultWindowTitle);
            cameraListDock->show();
        });
    }

private:
    QLabel* cameraLabel;
    QDockWidget* toolDock;
    // Owns the camera received through CameraOpened until CameraClosed or until the window is
    // destroyed.
    std::unique_ptr<RVCamera> camera;
};
}  // namespace

int main(int argc, char* argv[])
{
    // The style is set before the QApplication is constructed.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rovik Shell Test Window"));
    QApplication::setOrganizationName(QStringLiteral("Corvane Technologies"));
    QApplication::setOrganizationDomain(QStringLiteral("corvane.example"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3.%4").arg(1).arg(0).arg(0).arg(0));
    ShellWindow window;
    // The application name set above becomes the default title, which the open handler extends and
    // the close handler restores.
    window.setDefaultWindowTitle(QApplication::applicationName());
    window.show();
    return app.exec();
}
