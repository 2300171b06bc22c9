#pragma once

#include "RVKDialogs.h"

class QMenu;
class QPoint;

// The framework's dialog seam plus what only the file access panel shows: a warning with a
// choice of buttons and the file list's context menu. The base is virtual so that the tests'
// scripted RVKDialogs answers the common dialogs here too.
class FileAccessDialogs : public virtual RVKDialogs
{
public:
    virtual QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons);
    // Shows the menu at `globalPos` until the user picks an action or leaves it; the picked
    // action is triggered.
    virtual void popupMenu(QMenu* menu, const QPoint& globalPos);
};
