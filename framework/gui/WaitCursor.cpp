/*
 * The constructor sets the wait cursor and the destructor undoes it, on the given window or else
 * application-wide.
 */
#include "WaitCursor.h"

#include <QApplication>
#include <QWidget>

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::WaitCursor(QWidget* window)
    : window(window)
{
    window->setCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    if (window)
        window->unsetCursor();
    else
        QApplication::restoreOverrideCursor();
}
