#pragma once

#include <QtGlobal>

class QIODevice;

// The run-length codes of an 8-bit or 4-bit BMP walked the way the decoder reads them: it
// stops at the end-of-bitmap code or after the last row's end-of-line code, and where the
// data ends before either it keeps the rows it has and leaves the others blank.
namespace BmpRuns {

// Whether the codes that start at `position` reach the end of a bitmap of `rows` rows at
// `bits` (8 or 4) bits a pixel before the device ends. Time linear in the data.
bool complete(QIODevice* device, qint64 position, qint64 rows, int bits);

} // namespace BmpRuns
