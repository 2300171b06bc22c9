#include "defectpixelparams.h"

#include "localmean.h"

#include <algorithm>
#include <new>

namespace {

// A threshold beyond the 8-bit range marks nothing, like 255 does; capping it keeps L +- t in
// range of the signed comparison.
constexpr int32_t kMaxThreshold = 255;

// t = trunc(percent * 0.01 * L) in double, as a table over the 256 local means.
void relativeThresholds(int32_t percent, int16_t* table)
{
    const double factor = double(percent) * 0.01;
    for (int32_t l = 0; l < 256; ++l) {
        const double t = factor * double(l);
        table[l] = int16_t(std::clamp(t, double(-kMaxThreshold), double(kMaxThreshold)));
    }
}

// The relative threshold as a fixed-point factor: t(L) = L * whole + (L * fraction) >> 16.
struct FixedFactor
{
    uint16_t whole;
    uint16_t fraction;
    uint16_t at(uint16_t l) const { return uint16_t(l * whole + ((uint32_t(l) * fraction) >> 16)); }
};

// Finds a fixed-point factor that gives every entry of the table, so that the per-pixel work
// is vector multiplies instead of table look-ups. The percent's double product can fall just
// below an integer (0.29 * 100 gives 28), so the factor comes from the table itself: each L
// bounds it to [t / L, (t + 1) / L). False when no factor fits (negative or clipped values).
bool fixedFactorFor(const int16_t* table, FixedFactor& factor)
{
    constexpr uint64_t one = 1u << 16;
    uint64_t low = 0;
    uint64_t high = uint64_t(kMaxThreshold + 1) * one;
    for (uint64_t l = 1; l < 256; ++l) {
        if (table[l] < 0)
            return false;
        const uint64_t t = uint64_t(table[l]);
        low = std::max(low, (t * one + l - 1) / l);
        high = std::min(high, ((t + 1) * one + l - 1) / l - 1);
    }
    if (table[0] != 0 || low > high)
        return false;
    factor = {uint16_t(low >> 16), uint16_t(low & 0xFFFF)};
    for (uint16_t l = 0; l < 256; ++l) {
        if (factor.at(l) != uint16_t(table[l]))
            return false;
    }
    return true;
}

// m < l - t or m > l + t: the distance of the two bytes exceeds t, that is reaches t + 1 (the
// caller handles t = 255, which no distance exceeds).
void markRowAbsolute(const uint8_t* __restrict mean, const uint8_t* __restrict local, size_t w,
                     uint8_t above, uint8_t* __restrict mask)
{
    for (size_t x = 0; x < w; ++x) {
        const uint8_t m = mean[x];
        const uint8_t l = local[x];
        const uint8_t distance = uint8_t(std::max(m, l) - std::min(m, l));
        mask[x] = std::max(distance, above) == distance ? 255 : 0;
    }
}

void markRowScaled(const uint8_t* __restrict mean, const uint8_t* __restrict local, size_t w,
                   FixedFactor factor, uint8_t* __restrict mask)
{
    for (size_t x = 0; x < w; ++x) {
        const uint8_t m = mean[x];
        const uint8_t l = local[x];
        const uint16_t distance = uint8_t(std::max(m, l) - std::min(m, l));
        mask[x] = distance > factor.at(l) ? 255 : 0;
    }
}

void markRowTable(const uint8_t* __restrict mean, const uint8_t* __restrict local, size_t w,
                  const int16_t* __restrict table, uint8_t* __restrict mask)
{
    for (size_t x = 0; x < w; ++x) {
        const int32_t distance = std::max(mean[x], local[x]) - std::min(mean[x], local[x]);
        mask[x] = distance > table[local[x]] ? 255 : 0;
    }
}

} // namespace

bool DefectPixelParams::update(QImage& mean, QImage& image, int mode)
{
    if (mode != 1 && mode != -1)
        return false;
    const bool rgb32 = image.format() == QImage::Format_RGB32;
    if (mean.isNull() || image.isNull() || mean.depth() != 8 || (!rgb32 && image.depth() != 8)
        || mean.size() != image.size())
        return false;
    if (mode < 0 && imageCount == 0) {
        clear();
        return true;
    }
    const uint32_t count = mode > 0 ? imageCount + 1 : imageCount - 1;
    if (count == 0) {
        clear();
        return true;
    }
    const uint32_t w = uint32_t(image.width());
    const uint32_t h = uint32_t(image.height());
    std::unique_ptr<int32_t[]> contribution(new (std::nothrow) int32_t[w]);
    if (!contribution || !remainders.prepare(size_t(w) * h, count))
        return false;

    const uint32_t previous = imageCount;
    for (uint32_t y = 0; y < h; ++y) {
        const uchar* in = image.constScanLine(int(y));
        if (rgb32) {
            // (b + g + r) / 3 truncated: the single-precision quotient truncates to the same
            // integer, as s / 3.0f for s <= 765 lies far closer to s / 3 than to the next one.
            for (uint32_t x = 0; x < w; ++x) {
                const uchar* p = in + 4 * size_t(x);
                contribution[x] = (int32_t(p[0]) + p[1] + p[2]) / 3 * mode;
            }
        } else {
            for (uint32_t x = 0; x < w; ++x)
                contribution[x] = int32_t(in[x]) * mode;
        }
        remainders.updateRow(size_t(y) * w, mean.scanLine(int(y)), contribution.get(), w,
                             previous, count);
    }
    imageCount = count;
    return true;
}

void DefectPixelParams::clear()
{
    remainders.clear();
    maskBuffer.reset();
    maskW = 0;
    maskH = 0;
    imageCount = 0;
}

bool DefectPixelParams::localThreshold(const QImage& mean, bool absolute)
{
    LocalMean local;
    if (!local.start(mean))
        return false;
    const uint32_t w = local.width();
    const uint32_t h = local.height();
    // The mask follows the mean's size, so no pass reads or writes past either.
    if (!maskBuffer || maskW != w || maskH != h) {
        maskBuffer.reset(new (std::nothrow) uint8_t[size_t(w) * h]);
        maskW = maskBuffer ? w : 0;
        maskH = maskBuffer ? h : 0;
        if (!maskBuffer)
            return false;
    }

    int16_t table[256];
    FixedFactor factor{0, 0};
    bool scaled = false;
    if (!absolute) {
        relativeThresholds(relThresholdPercent, table);
        scaled = fixedFactorFor(table, factor);
    }
    const uint8_t t = uint8_t(std::min<uint32_t>(absThreshold, kMaxThreshold));
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = mean.constScanLine(int(y));
        const uint8_t* localRow = local.nextRow();
        uint8_t* maskRow = maskBuffer.get() + size_t(y) * w;
        if (absolute && t == kMaxThreshold)
            std::fill_n(maskRow, w, uint8_t(0));
        else if (absolute)
            markRowAbsolute(row, localRow, w, uint8_t(t + 1), maskRow);
        else if (scaled)
            markRowScaled(row, localRow, w, factor, maskRow);
        else
            markRowTable(row, localRow, w, table, maskRow);
    }
    return true;
}
