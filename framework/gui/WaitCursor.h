#pragma once

class QWidget;

// Shows the wait cursor for the lifetime of the object: application-wide (the override cursor),
// or on one window only.
class WaitCursor
{
public:
    WaitCursor();
    explicit WaitCursor(QWidget* window);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    QWidget* window = nullptr;
};
