/*
 * Hashes an image into one 64-bit value from its size, format and, for each scan line, only the
 * bytes that hold pixel bits, so row padding past them does not change the result.
 */
#include "imagefingerprint.h"

#include <cstring>

namespace {
inline uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
}
} // namespace

uint64_t imageFingerprint(const QImage& image)
{
    uint64_t h = mix(0xCBF29CE484222325ull, uint64_t(image.width()) << 32 | uint32_t(image.height()));
    h = mix(h, uint64_t(image.format()));
    const size_t rowBytes = (size_t(image.width()) * size_t(image.depth()) + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            uint64_t v;
            std::memcpy(&v, row + i, 8);
            h = mix(h, v);
        }
        uint64_t tail = 0;
        // Copies the 0 to 7 bytes left in the row into a zeroed word, tagged with the row index;
        // for example, width 3 at depth 24 gives 9 bytes: one full word, then one tail byte.
        std::memcpy(&tail, row + i, rowBytes - i);
        h = mix(h, tail ^ (uint64_t(y) << 48));
    }
    return h;
}
