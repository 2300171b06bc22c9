#pragma once
#include <QString>

// Reads a number in German notation (decimal comma) or, failing that, in English notation.
// Sets *ok (when given) and answers 0.0 for a text that is neither.
double StringToDouble(const QString& text, bool* ok = nullptr);
