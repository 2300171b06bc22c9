#pragma once

#include <QString>

class QWidget;

// The controller's message boxes, behind one small seam so that tests can answer them without
// blocking. The default implementation shows the standard Qt boxes with one OK button.
class LauncherDialogs
{
public:
    virtual ~LauncherDialogs();

    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
};
