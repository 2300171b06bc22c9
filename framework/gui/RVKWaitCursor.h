#pragma once

#include <QApplication>

// The application's wait cursor for the lifetime of the object (a long step on the GUI thread).
class RVKWaitCursor
{
public:
    RVKWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~RVKWaitCursor() { QApplication::restoreOverrideCursor(); }
    RVKWaitCursor(const RVKWaitCursor&) = delete;
    RVKWaitCursor& operator=(const RVKWaitCursor&) = delete;
};
