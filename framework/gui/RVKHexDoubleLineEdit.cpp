/*
 * Restricts the line edit to the decimal-or-hexadecimal pattern of RVKHexText through a validator,
 * and asks the same module whether its text is hexadecimal.
 */
#include "RVKHexDoubleLineEdit.h"

#include "RVKHexText.h"

#include <QRegularExpressionValidator>

RVKHexDoubleLineEdit::RVKHexDoubleLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(RVKHexText::doublePattern(), this));
}

RVKHexDoubleLineEdit::~RVKHexDoubleLineEdit() = default;

bool RVKHexDoubleLineEdit::isHex() const
{
    return RVKHexText::containsHex(text());
}
