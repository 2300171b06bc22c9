#include "gifcodes.h"

#include "blockreader.h"

#include <array>

namespace GifCodes {

namespace {

constexpr int kTableSize = 4096;
constexpr int kLargestCodeSize = 8; // a code per colour of a 256-colour table at most

} // namespace

Verdict walk(QIODevice* device, qint64 position, quint64 pixels, quint64 spare)
{
    BlockReader in(device, position);
    quint8 codeSize = 0;
    if (!in.next(&codeSize))
        return Verdict::Cut;
    if (codeSize > kLargestCodeSize)
        return Verdict::Damaged;
    const int clear = 1 << codeSize;
    const int end = clear + 1;
    int width = codeSize + 1;     // bits of the next code
    int next = clear + 2;         // the table's next entry
    bool first = true;            // the next code is the first after a clear code
    int previous = 0;             // the code before
    std::array<quint16, kTableSize> lengths{}; // each entry's string length
    const auto lengthOf = [&](int code) -> quint32 { return code < clear ? 1 : lengths[code]; };

    quint64 made = 0;
    quint32 bits = 0;
    int held = 0; // bits in `bits`
    bool ended = false;
    for (;;) {
        quint8 blockSize = 0;
        if (!in.next(&blockSize))
            return Verdict::Cut;
        if (blockSize == 0)
            break;
        if (ended)
            return Verdict::After;
        for (int i = 0; i < blockSize; ++i) {
            quint8 byte = 0;
            if (!in.next(&byte))
                return Verdict::Cut;
            if (ended)
                return Verdict::After;
            bits |= quint32(byte) << held;
            held += 8;
            while (held >= width) {
                const int code = int(bits & ((1u << width) - 1));
                bits >>= width;
                held -= width;
                if (code == clear) {
                    width = codeSize + 1;
                    next = clear + 2;
                    first = true;
                    continue;
                }
                if (code == end) {
                    ended = true; // the rest of the byte pads it
                    break;
                }
                quint32 length = 1;
                if (first) {
                    if (code >= clear)
                        return Verdict::Damaged;
                    first = false;
                } else {
                    // The decoder takes a code beyond the next entry as that entry, then
                    // follows it into entries that do not exist.
                    if (code > next)
                        return Verdict::Damaged;
                    const quint32 entry = lengthOf(previous) + 1;
                    length = code < next ? lengthOf(code) : entry;
                    if (next < kTableSize) {
                        lengths[size_t(next)] = quint16(entry);
                        ++next;
                        if (next >= (1 << width) && width < 12)
                            ++width;
                    }
                }
                previous = code;
                made += length;
                if (made > pixels + spare)
                    return Verdict::More;
            }
        }
    }
    return made < pixels ? Verdict::Fewer : Verdict::Whole;
}

} // namespace GifCodes
