/*
 * Shared helpers of the numeric boxes: stripping affixes for their validators, the out-of-range
 * balloon, integer step snapping and rounding with overflow clamps, and the layout and focus-out
 * bookkeeping of the slider boxes. A slider box installs itself as event filter on both children
 * here and passes each filtered event to focusLeftBox, which keeps its state across calls in the
 * box's focusOutArmed flag.
 */
#include "RVKInputSupport.h"

#include "RVKBalloonTip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWidget>

#include <climits>
#include <cmath>

namespace RVKInput {

QString stripAffixes(QString input, const QString& prefix, const QString& suffix)
{
    if (!suffix.isEmpty())
        input.remove(suffix, Qt::CaseInsensitive);
    if (!prefix.isEmpty())
        input.remove(prefix, Qt::CaseInsensitive);
    return input;
}

void showRangeBalloon(QWidget* box, const QString& minimum, const QString& maximum)
{
    const QString message = QObject::tr("Minimum:%1").arg(minimum) +
                            QObject::tr(" Maximum:%1").arg(maximum);
    // A box without parent has no parent coordinates; its own corner is the same place.
    const QPoint target = box->parentWidget()
                              ? box->parentWidget()->mapToGlobal(
                                    QPoint(box->x() + 5, box->y() + box->height()))
                              : box->mapToGlobal(QPoint(5, box->height()));
    RVKBalloonTip::showBalloon(QSystemTrayIcon::Critical, QObject::tr("Invalid Value"), message,
                               target, true);
}

int snapToStep(int p, int minimum, int step)
{
    if (step <= 0)
        return p;
    // Worked in long long so that p - minimum + step/2 cannot overflow int. With minimum 0 and
    // step 5, p=7 gives offset 9, 9/5=1, so 5, and p=8 gives offset 10, so 10.
    const long long offset = static_cast<long long>(p) - minimum + step / 2;
    const long long snapped = minimum + (offset / step) * static_cast<long long>(step);
    if (snapped > INT_MAX)
        return INT_MAX;
    if (snapped < INT_MIN)
        return INT_MIN;
    return static_cast<int>(snapped);
}

int nearestInt(double x, int fallback)
{
    if (std::isnan(x))
        return fallback;
    // The bounds are compared in double before any cast, because converting an out-of-range double
    // to int is undefined. lround then turns 2.5 into 3 and -2.5 into -3.
    if (x >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(std::lround(x));
}

// Fixes the box at a height of 22 and makes the box the event filter of both children, so its
// eventFilter sees their key and focus events. The first child becomes the focus proxy and comes
// first in tab order.
void layoutSliderBox(QWidget* box, QWidget* spinBox, QWidget* slider, bool sliderFirst)
{
    box->setAutoFillBackground(true);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    box->setMinimumSize(0, 22);
    box->setMaximumSize(16777215, 22);
    for (QWidget* child : {spinBox, slider}) {
        child->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        child->setMinimumWidth(60);
        child->setFocusPolicy(Qt::StrongFocus);
        child->installEventFilter(box);
    }
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 2, 0);
    layout->setSpacing(6);
    QWidget* first = sliderFirst ? slider : spinBox;
    QWidget* second = sliderFirst ? spinBox : slider;
    layout->addWidget(first);
    layout->addWidget(second);
    QWidget::setTabOrder(first, second);
    box->setFocusProxy(first);
}

bool focusLeftBox(QEvent* event, QWidget* spinBox, QWidget* slider, bool& focusOutArmed)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            focusOutArmed = false;
        return false;
    }
    // A FocusOut while either child still has focus is a move inside the box and reports nothing.
    if (event->type() != QEvent::FocusOut || spinBox->hasFocus() || slider->hasFocus())
        return false;
    // An entry confirmed with Return or Enter was reported already; the next visit reports again.
    const bool report = focusOutArmed;
    focusOutArmed = true;
    return report;
}

}  // namespace RVKInput
