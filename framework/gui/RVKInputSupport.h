#pragma once
// Small rules shared by the numeric input widgets; free functions so tests can call them.
#include <QString>

class QEvent;
class QWidget;

namespace RVKInput {

// The entry without the box's suffix and prefix (letter case ignored).
QString stripAffixes(QString input, const QString& prefix, const QString& suffix);

// Points the "Invalid Value" balloon at the lower-left corner of a box whose entry was clamped.
void showRangeBalloon(QWidget* box, const QString& minimum, const QString& maximum);

// p snapped to the nearest step counted from the minimum, halves upwards; a step of 0 (or less)
// means no snapping.
int snapToStep(int p, int minimum, int step);

// x to the nearest integer, halves away from zero, clamped to the int range; NaN gives fallback.
int nearestInt(double x, int fallback = 0);

// Lays out a slider box's two children and wires their focus handling.
void layoutSliderBox(QWidget* box, QWidget* spinBox, QWidget* slider, bool sliderFirst);

// Focus handling of a slider box, shared by both boxes: Return or Enter disarms the focus-out
// report; focus leaving the box reports once when armed and re-arms the box.
bool focusLeftBox(QEvent* event, QWidget* spinBox, QWidget* slider, bool& focusOutArmed);

}  // namespace RVKInput
