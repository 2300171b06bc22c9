#include "RVKHexText.h"

namespace RVKHexText {

QRegularExpression intPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(0x[0-9A-Fa-f]{1,8}|[0-9]+)$"));
    return pattern;
}

QRegularExpression doublePattern()
{
    // A trailing point is only a step towards a number, so "12." stays intermediate.
    static const QRegularExpression pattern(
        QStringLiteral("^(0x[0-9A-Fa-f]{1,8}|[0-9]*\\.?[0-9]+)$"));
    return pattern;
}

bool containsHex(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("0x[0-9A-F]{1,8}"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

}  // namespace RVKHexText
