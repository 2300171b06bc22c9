#pragma once
#include <QRegularExpression>
#include <QString>

// The input rules of the hexadecimal fields: a lower-case 0x prefix with 1 to 8 hexadecimal
// digits, or a decimal number. Only real hexadecimal digits count.
namespace RVKHexText {

QRegularExpression intPattern();
QRegularExpression doublePattern();
bool containsHex(const QString& text);

}  // namespace RVKHexText
