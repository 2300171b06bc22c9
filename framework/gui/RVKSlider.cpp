#include "RVKSlider.h"

#include "RVKInputSupport.h"

#include <cmath>

namespace {
// ln(valueMin) and the slope of the mapping; false when the range has no logarithmic mapping
// (bounds not positive, or an empty position or value span).
bool logMapping(int valueMin, int valueMax, int positionMin, int positionMax, double& a,
                double& k)
{
    if (valueMin <= 0 || valueMax <= 0 || positionMin == positionMax || valueMin == valueMax)
        return false;
    a = std::log(static_cast<double>(valueMin));
    k = (std::log(static_cast<double>(valueMax)) - a) /
        (static_cast<double>(positionMax) - positionMin);
    return std::isfinite(a) && std::isfinite(k) && k != 0.0;
}
}  // namespace

RVKSlider::RVKSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    connect(this, &QSlider::valueChanged, this, &RVKSlider::_onSliderValueChanged);
}

RVKSlider::~RVKSlider() = default;

void RVKSlider::SetRange(int min, int max, int sliderMin, int sliderMax)
{
    valueMin = min;
    valueMax = max;
    positionMin = sliderMin;
    positionMax = sliderMax;
    if (sliderMin != 0 || sliderMax != 0)
        setRange(sliderMin, sliderMax);
    else
        setRange(min, max);
}

void RVKSlider::SetValue(int value)
{
    if (!isLogarithmic()) {
        setValue(value);
        return;
    }
    double a = 0.0, k = 0.0;
    if (!logMapping(valueMin, valueMax, positionMin, positionMax, a, k) || value <= 0) {
        // Without a usable mapping (or for a value the logarithm cannot take) the slider rests
        // at the end that the value lies nearest to.
        setValue(value >= valueMax && valueMax > valueMin ? positionMax : positionMin);
        return;
    }
    const double position = (std::log(static_cast<double>(value)) - a) / k + positionMin;
    setValue(RVKInput::nearestInt(position, positionMin));
}

int RVKSlider::GetValue() const
{
    if (!isLogarithmic())
        return value();
    double a = 0.0, k = 0.0;
    if (!logMapping(valueMin, valueMax, positionMin, positionMax, a, k))
        return valueMin;
    const double mapped = std::exp(k * (static_cast<double>(value()) - positionMin) + a);
    return RVKInput::nearestInt(mapped, valueMin);
}

void RVKSlider::SetSingleStep(int step)
{
    setSingleStep(isLogarithmic() ? 1 : step);
}

void RVKSlider::_onSliderValueChanged(int)
{
    emit ValueChanged(GetValue());
}
