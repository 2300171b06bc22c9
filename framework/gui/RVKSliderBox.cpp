/*
 * Couples an RVKSpinBox and a plain QSlider over the same integer range, and the spin box holds
 * the value. A slider move is snapped to the step and set on the spin box. A spin box change moves
 * the slider with its signals blocked and then emits valueChanged, so each change is reported once
 * and the two never loop.
 */
#include "RVKSliderBox.h"

#include "RVKInputSupport.h"
#include "RVKSpinBox.h"

#include <QSignalBlocker>
#include <QSlider>

RVKSliderBox::RVKSliderBox(QWidget* parent, bool sliderFirst)
    : QWidget(parent), spinBox(new RVKSpinBox(this)), slider(new QSlider(Qt::Horizontal, this))
{
    RVKInput::layoutSliderBox(this, spinBox, slider, sliderFirst);
    // Gives both children the same step, so slider snapping and spin steps agree.
    setSingleStep(1);
    connect(slider, &QSlider::valueChanged, this, &RVKSliderBox::_onSliderValueChanged);
    connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &RVKSliderBox::_onSpinBoxChanged);
}

RVKSliderBox::~RVKSliderBox() = default;

void RVKSliderBox::setRange(int min, int max)
{
    spinBox->setRange(min, max);
    slider->setRange(min, max);
}

void RVKSliderBox::setValue(int value)
{
    spinBox->setValue(value);
}

int RVKSliderBox::value() const
{
    return spinBox->value();
}

int RVKSliderBox::minimum() const
{
    return spinBox->minimum();
}

int RVKSliderBox::maximum() const
{
    return spinBox->maximum();
}

void RVKSliderBox::setSingleStep(int step)
{
    slider->setSingleStep(step);
    spinBox->setSingleStep(step);
}

void RVKSliderBox::setSuffix(const QString& suffix)
{
    spinBox->setSuffix(suffix);
}

void RVKSliderBox::setKeyboardTracking(bool enable)
{
    spinBox->setKeyboardTracking(enable);
}

bool RVKSliderBox::eventFilter(QObject* watched, QEvent* event)
{
    // The event always goes on to the base filter; focusLeftBox only decides whether focusOut is
    // emitted as well.
    if (RVKInput::focusLeftBox(event, spinBox, slider, focusOutArmed))
        emit focusOut();
    return QWidget::eventFilter(watched, event);
}

void RVKSliderBox::_onSliderValueChanged(int position)
{
    spinBox->setValue(RVKInput::snapToStep(position, slider->minimum(), slider->singleStep()));
}

void RVKSliderBox::_onSpinBoxChanged(int value)
{
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(value);
    }
    emit valueChanged(value);
}
