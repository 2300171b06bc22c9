#pragma once

#include "BasicMainWindow.h"

class QDockWidget;
class RVCamera;
class RVKFileAccess;

// The file access assistant's tool window: the shell's camera list and log view, plus a bottom
// dock with the file access panel, shown while a camera is bound to it.
class MainWindow : public BasicMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    RVKFileAccess* panel() const { return fileAccessPanel; }

public slots:
    void onInitAssistant(RVCamera* cam);
    void onResetAssistant();

private:
    RVKFileAccess* fileAccessPanel = nullptr;
    QDockWidget* fileAccessDock = nullptr;
};
