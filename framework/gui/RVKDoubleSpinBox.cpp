#include "RVKDoubleSpinBox.h"

#include "RVKInputSupport.h"
#include "StringToDouble.h"

RVKDoubleSpinBox::RVKDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    connect(this, &QDoubleSpinBox::editingFinished, this, &RVKDoubleSpinBox::_onEditingFinished);
}

RVKDoubleSpinBox::~RVKDoubleSpinBox() = default;

QValidator::State RVKDoubleSpinBox::validate(QString& input, int& pos) const
{
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    const QString stripped = RVKInput::stripAffixes(input, prefix(), suffix()).trimmed();
    bool ok = false;
    StringToDouble(stripped, &ok);
    if (ok || stripped == QLatin1String("-") || stripped == QLatin1String(".") ||
        stripped == QLatin1String(","))
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

void RVKDoubleSpinBox::fixup(QString& input) const
{
    const QString stripped = RVKInput::stripAffixes(input, prefix(), suffix()).trimmed();
    bool ok = false;
    const double d = StringToDouble(stripped, &ok);
    if (!ok) {
        input = textFromValue(value());
        clampedInput = false;
        return;
    }
    // The replacement is written the way the box itself writes numbers (its locale and its
    // decimals), so it always reads back as the bound: a short general form would round bounds
    // with many significant digits to a number outside the range.
    if (d > maximum()) {
        input.replace(stripped, textFromValue(maximum()));
        clampedInput = true;
    } else if (d < minimum()) {
        input.replace(stripped, textFromValue(minimum()));
        clampedInput = true;
    } else {
        input.replace(stripped, textFromValue(d));
        clampedInput = false;
    }
}

void RVKDoubleSpinBox::_onEditingFinished()
{
    if (!clampedInput)
        return;
    RVKInput::showRangeBalloon(this, QString::number(minimum(), 'g', 6),
                               QString::number(maximum(), 'g', 6));
    clampedInput = false;
}
