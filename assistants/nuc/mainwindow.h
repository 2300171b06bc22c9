#pragma once

#include "BasicMainWindow.h"

class QDockWidget;
class RVCamera;
class RVKNUShadingCorrection;

// The NUC assistant's tool window: the shell's camera list and log view, plus a bottom dock
// with the NUC panel, shown while a camera is under correction.
class MainWindow : public BasicMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    RVKNUShadingCorrection* panel() const { return nucPanel; }

public slots:
    void onInitAssistant(RVCamera* camera);
    void onResetAssistant();

private:
    RVKNUShadingCorrection* nucPanel = nullptr;
    QDockWidget* nucDock = nullptr;
};
