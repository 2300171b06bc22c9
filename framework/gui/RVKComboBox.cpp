#include "RVKComboBox.h"

#include <QWheelEvent>

RVKComboBox::RVKComboBox(QWidget* parent) : QComboBox(parent)
{
    // The default wheel focus would let the very wheel event it ignores give it focus.
    setFocusPolicy(Qt::StrongFocus);
}

RVKComboBox::~RVKComboBox() = default;

void RVKComboBox::wheelEvent(QWheelEvent* event)
{
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}
