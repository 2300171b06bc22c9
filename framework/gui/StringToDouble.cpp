/*
 * Tries German notation first, so "1,5" reads as 1.5; English parsing runs only for text that
 * German rejects.
 */
#include "StringToDouble.h"

#include <QLocale>

double StringToDouble(const QString& text, bool* ok)
{
    static const QLocale german(QLocale::German, QLocale::AnyCountry);
    static const QLocale english(QLocale::English, QLocale::AnyCountry);
    bool parsed = false;
    double value = german.toDouble(text, &parsed);
    if (!parsed)
        value = english.toDouble(text, &parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0.0;
}
