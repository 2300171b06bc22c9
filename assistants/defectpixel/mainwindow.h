#pragma once

#include "BasicMainWindow.h"

class QDockWidget;
class RVCamera;
class RVKDefectPixelCorrection;

// The defect pixel assistant's tool window: the shell's camera list and log view, plus a bottom
// dock with the defect pixel panel, shown while a camera is bound to it.
class MainWindow : public BasicMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    RVKDefectPixelCorrection* panel() const { return defectPixelPanel; }

public slots:
    void onInitAssistant(RVCamera* cam);
    void onResetAssistant();

private:
    RVKDefectPixelCorrection* defectPixelPanel = nullptr;
    QDockWidget* defectPixelDock = nullptr;
};
