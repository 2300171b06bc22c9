#pragma once

#include <QImage>
#include <QtGlobal>

class QIODevice;

// The run-length codes of an 8-bit or 4-bit BMP, read here rather than by Qt's decoder, which
// leaves the pixels the codes do not set (after an early end-of-bitmap or end-of-line code,
// under a delta code) as the heap held them, and takes a run of pixels given one by one that is
// longer than its row for a shorter one, reading its remaining pixels as codes.
//
// The codes end at the end-of-bitmap code or at the last row's end-of-line code. A pixel they do
// not set is palette index 0; a run longer than the rest of its row is cut at the row's end, and
// a delta code that leaves the bitmap stops at its last column or row, as in Qt's decoder.
namespace BmpRuns {

// Where a run-length BMP's codes and colour table are, and what they make. The run-length
// compressions come only with the info headers, whose colour entries take 4 bytes.
struct Layout
{
    qint64 codes = 0; // where the codes start
    qint64 table = 0; // where the colour table starts
    int colours = 0;  // its entries
    int width = 0;
    int rows = 0;
    int bits = 0; // 8 or 4; 0 for a file of no run-length codes
    bool topDown = false;
};

// Whether the codes reach the end of the bitmap before the device ends. Time linear in the data.
bool complete(QIODevice* device, const Layout& layout);

// The 8-bit palette image the codes make, with the file's colour table; null where they do not
// reach the end of the bitmap or the image cannot be made. The same walk as `complete`.
QImage image(QIODevice* device, const Layout& layout);

} // namespace BmpRuns
