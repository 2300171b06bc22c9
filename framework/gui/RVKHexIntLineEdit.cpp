/*
 * Restricts the line edit to the whole-number pattern of RVKHexText through a validator, and asks
 * the same module whether its text is hexadecimal.
 */
#include "RVKHexIntLineEdit.h"

#include "RVKHexText.h"

#include <QRegularExpressionValidator>

RVKHexIntLineEdit::RVKHexIntLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(RVKHexText::intPattern(), this));
}

RVKHexIntLineEdit::~RVKHexIntLineEdit() = default;

bool RVKHexIntLineEdit::isHex() const
{
    return RVKHexText::containsHex(text());
}
