#include "imagefingerprint.h"

#include <cstring>

namespace {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define FINGERPRINT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define FINGERPRINT_CLONES
#endif

// Eight independent 64-bit lanes, one per word of a 64-byte stripe, so the words of a row are
// taken in parallel rather than as one chain of dependent multiplies.
constexpr int kLanes = 8;
constexpr uint64_t kLaneKeys[kLanes] = {
    0xBE4BA423396CFEB8ull, 0x1CAD21F72C81017Cull, 0xDB979083E96DD4DEull, 0x1F67B3B7A4A44072ull,
    0x78E5C0CC4EE679CBull, 0x2172FFCC7DD05A82ull, 0x8E2443F7744608B8ull, 0x4C263A81E69035E0ull};
// Added to the keys from one stripe to the next: moving a word within its lane changes the sum.
constexpr uint64_t kStripeStep = 0x9E3779B97F4A7C15ull;

inline uint64_t finalMix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// Each word enters its lane twice: as itself (no change goes unseen) and as the product of the
// halves of the keyed word (spreads it over the lane's bits).
inline void absorb(uint64_t& acc, uint64_t word, uint64_t key)
{
    const uint64_t keyed = word ^ key;
    acc += word + (keyed & 0xFFFFFFFFull) * (keyed >> 32);
}

FINGERPRINT_CLONES void absorbRow(uint64_t* __restrict acc, const uchar* row, size_t bytes)
{
    uint64_t lanes[kLanes];
    uint64_t keys[kLanes];
    for (int k = 0; k < kLanes; ++k) {
        lanes[k] = acc[k];
        keys[k] = kLaneKeys[k];
    }
    size_t i = 0;
    for (; i + 8 * kLanes <= bytes; i += 8 * kLanes) {
        for (int k = 0; k < kLanes; ++k) {
            uint64_t word;
            std::memcpy(&word, row + i + 8 * k, 8);
            absorb(lanes[k], word, keys[k]);
            keys[k] += kStripeStep;
        }
    }
    // The rest of the row: whole words, then the last bytes zero-filled (padding is never read).
    for (int k = 0; i < bytes; ++k, i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, row + i, bytes - i < 8 ? bytes - i : 8);
        absorb(lanes[k], word, keys[k]);
    }
    for (int k = 0; k < kLanes; ++k)
        acc[k] = lanes[k];
}

} // namespace

uint64_t imageFingerprint(const QImage& image)
{
    uint64_t acc[kLanes];
    for (int k = 0; k < kLanes; ++k)
        acc[k] = kLaneKeys[k];
    const size_t rowBytes = (size_t(image.width()) * size_t(image.depth()) + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        absorbRow(acc, image.constScanLine(y), rowBytes);
        // Scrambled between rows, so rows are not interchangeable.
        for (int k = 0; k < kLanes; ++k) {
            acc[k] ^= acc[k] >> 47;
            acc[k] *= 0x9E3779B1ull + 2 * uint64_t(y);
        }
    }
    uint64_t h = finalMix(uint64_t(image.width()) << 32 | uint32_t(image.height()));
    h = finalMix(h ^ uint64_t(image.format()));
    for (int k = 0; k < kLanes; ++k)
        h = finalMix(h ^ acc[k]);
    return h;
}
