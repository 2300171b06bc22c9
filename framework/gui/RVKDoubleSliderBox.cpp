/*
 * Couples a double spin box, which holds the real value, with an integer slider that works in
 * units of value times scaleFactor. A slider move sets the spin box; its valueChanged moves the
 * slider back with the slider's signals blocked, then emits valueChanged. SetValueFinished reports
 * the value when the slider is released or the spin box finishes editing. setRange scales by the
 * current scaleFactor, so setSingleStep must come first.
 */
#include "RVKDoubleSliderBox.h"

#include "RVKDoubleSpinBox.h"
#include "RVKInputSupport.h"
#include "RVKSlider.h"

#include <QSignalBlocker>

RVKDoubleSliderBox::RVKDoubleSliderBox(QWidget* parent, bool sliderFirst)
    : QWidget(parent),
      spinBox(new RVKDoubleSpinBox(this)),
      slider(new RVKSlider(Qt::Horizontal, this))
{
    RVKInput::layoutSliderBox(this, spinBox, slider, sliderFirst);
    setSingleStep(1.0);
    connect(slider, &RVKSlider::ValueChanged, this, &RVKDoubleSliderBox::_onSliderValueChanged);
    connect(spinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &RVKDoubleSliderBox::_onDoubleSpinBoxChanged);
    connect(slider, &QSlider::sliderReleased, this, &RVKDoubleSliderBox::_onSetValueFinished);
    connect(spinBox, &QDoubleSpinBox::editingFinished, this,
            &RVKDoubleSliderBox::_onSetValueFinished);
}

RVKDoubleSliderBox::~RVKDoubleSliderBox() = default;

void RVKDoubleSliderBox::setRange(double min, double max, double sliderMin, double sliderMax)
{
    slider->SetRange(RVKInput::nearestInt(scaleFactor * min),
                     RVKInput::nearestInt(scaleFactor * max), static_cast<int>(sliderMin),
                     static_cast<int>(sliderMax));
    spinBox->setRange(min, max);
}

void RVKDoubleSliderBox::setValue(double value)
{
    spinBox->setValue(value);
}

double RVKDoubleSliderBox::value() const
{
    return spinBox->value();
}

double RVKDoubleSliderBox::minimum() const
{
    return spinBox->minimum();
}

double RVKDoubleSliderBox::maximum() const
{
    return spinBox->maximum();
}

void RVKDoubleSliderBox::setSingleStep(double step)
{
    // Step 0 means hundredths. Otherwise the slider counts whole steps: 0.1 gives scaleFactor 10,
    // and a step of 5 rounds 1/5 to 0, which falls back to 1.
    if (step == 0.0) {
        scaleFactor = 100.0;
        spinBox->setSingleStep(0.01);
    } else {
        const int n = RVKInput::nearestInt(1.0 / step);
        scaleFactor = n != 0 ? n : 1.0;
        spinBox->setSingleStep(step);
    }
    slider->SetSingleStep(1);
}

void RVKDoubleSliderBox::setSuffix(const QString& suffix)
{
    spinBox->setSuffix(suffix);
}

void RVKDoubleSliderBox::setKeyboardTracking(bool enable)
{
    spinBox->setKeyboardTracking(enable);
}

bool RVKDoubleSliderBox::eventFilter(QObject* watched, QEvent* event)
{
    if (RVKInput::focusLeftBox(event, spinBox, slider, focusOutArmed))
        emit focusOut();
    return QWidget::eventFilter(watched, event);
}

void RVKDoubleSliderBox::_onSetValueFinished()
{
    // The two emitters are told apart by class name. The spin box counts only while it still has
    // focus.
    const QObject* from = sender();
    if (!from)
        return;
    const QLatin1String className(from->metaObject()->className());
    if (className == QLatin1String("RVKSlider"))
        emit SetValueFinished(slider->GetValue() / scaleFactor);
    else if (className == QLatin1String("RVKDoubleSpinBox") && spinBox->hasFocus())
        emit SetValueFinished(spinBox->value());
}

void RVKDoubleSliderBox::_onSliderValueChanged(int value)
{
    // Example with scaleFactor 10: slider value 37 becomes 3.7 in the spin box.
    const int snapped = RVKInput::snapToStep(value, slider->minimum(), slider->singleStep());
    spinBox->setValue(snapped / scaleFactor);
}

void RVKDoubleSliderBox::_onDoubleSpinBoxChanged(double value)
{
    {
        // Stops the slider's signal from feeding back into _onSliderValueChanged.
        const QSignalBlocker blocker(slider);
        slider->SetValue(RVKInput::nearestInt(value * scaleFactor));
    }
    emit valueChanged(value);
}
