#include "bmpruns.h"

#include "blockreader.h"

namespace BmpRuns {

bool complete(QIODevice* device, qint64 position, qint64 rows, int bits)
{
    BlockReader in(device, position);
    qint64 row = 0;
    quint8 count = 0;
    quint8 code = 0;
    while (row < rows) {
        if (!in.next(&count))
            return false;
        if (count != 0) { // a run of one value (two, alternating, for 4 bits)
            if (!in.next(&code))
                return false;
            continue;
        }
        if (!in.next(&code))
            return false;
        switch (code) {
        case 0: // end of line
            ++row;
            break;
        case 1: // end of bitmap
            return true;
        case 2: { // delta: right, then up (rows further on)
            quint8 right = 0;
            quint8 up = 0;
            if (!in.next(&right) || !in.next(&up))
                return false;
            row = qMin(row + up, rows - 1);
            break;
        }
        default: { // `code` pixels given one by one, padded to a 16-bit word
            const qint64 bytes = bits == 8 ? code : (code + 1) / 2;
            if (!in.skip(bytes + (bytes & 1)))
                return false;
        }
        }
    }
    return true;
}

} // namespace BmpRuns
