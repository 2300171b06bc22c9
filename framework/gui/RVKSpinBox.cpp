/*
 * Widens QSpinBox validation so that an out-of-range integer counts as Intermediate instead of
 * Invalid. fixup then clamps it to the nearest bound and records that in clampedInput. On
 * editingFinished, the range balloon is shown once and the flag is cleared.
 */
#include "RVKSpinBox.h"

#include "RVKInputSupport.h"

RVKSpinBox::RVKSpinBox(QWidget* parent) : QSpinBox(parent)
{
    connect(this, &QSpinBox::editingFinished, this, &RVKSpinBox::_onEditingFinished);
}

RVKSpinBox::~RVKSpinBox() = default;

QValidator::State RVKSpinBox::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    const QString stripped = RVKInput::stripAffixes(input, prefix(), suffix()).trimmed();
    bool ok = false;
    stripped.toInt(&ok, 10);
    if (ok || stripped == QLatin1String("-"))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

void RVKSpinBox::fixup(QString& input) const
{
    const QString stripped = RVKInput::stripAffixes(input, prefix(), suffix());
    bool ok = false;
    const int n = stripped.toInt(&ok, 10);
    if (!ok) {
        // Unparsable text goes back to the current value and drops any earlier clamp mark.
        input = QString::number(value());
        clampedInput = false;
        return;
    }
    if (n > maximum()) {
        // Example: with range 0..100 and suffix " %", the entry "250 %" becomes "100 %" and the
        // balloon is armed.
        input.replace(stripped, QString::number(maximum()));
        clampedInput = true;
    } else if (n < minimum()) {
        input.replace(stripped, QString::number(minimum()));
        clampedInput = true;
    } else {
        clampedInput = false;
    }
}

void RVKSpinBox::_onEditingFinished()
{
    if (!clampedInput)
        return;
    RVKInput::showRangeBalloon(this, QString::number(minimum()), QString::number(maximum()));
    clampedInput = false;
}
