/*
 * Emits clicked() on any mouse press, before QLabel handles it, and switches to a pointing-hand
 * cursor when the mouse enters.
 */
#include "RVKClickableLabel.h"

RVKClickableLabel::RVKClickableLabel(QWidget* parent) : QLabel(parent)
{
    setMouseTracking(true);
}

RVKClickableLabel::~RVKClickableLabel() = default;

void RVKClickableLabel::mousePressEvent(QMouseEvent* event)
{
    emit clicked();
    QLabel::mousePressEvent(event);
}

void RVKClickableLabel::enterEvent(QEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}
