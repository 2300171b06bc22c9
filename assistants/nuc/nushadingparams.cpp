#include "nushadingparams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

template <typename T>
std::unique_ptr<T[]> allocateZeroed(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// Hot loops get an AVX2 clone besides the baseline one; the loader picks what the CPU runs.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define NUC_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define NUC_VECTOR_CLONES
#endif
#define NUC_INLINE inline __attribute__((always_inline))

// Grey value of one pixel as the set counts it.
struct Indexed8Pixel
{
    using Mean = uint8_t;
    static constexpr uint32_t maxValue = 0xFF;
    static NUC_INLINE int32_t at(const uchar* row, uint32_t x) { return row[x]; }
};
struct Rgb32Pixel
{
    using Mean = uint8_t;
    static constexpr uint32_t maxValue = 0xFF;
    // (B + G + R) / 3 truncated: the first three bytes of the pixel in memory order.
    static NUC_INLINE int32_t at(const uchar* row, uint32_t x)
    {
        const uchar* p = row + 4 * size_t(x);
        return (int32_t(p[0]) + p[1] + p[2]) / 3;
    }
};
struct Gray16Pixel
{
    using Mean = uint16_t;
    static constexpr uint32_t maxValue = 0xFFFF;
    static NUC_INLINE int32_t at(const uchar* row, uint32_t x)
    {
        return reinterpret_cast<const uint16_t*>(row)[x];
    }
};

// One row while every sum fits a signed 32-bit integer. The float mean is the exact
// single-precision quotient; the integer quotient is taken from it and corrected by one where
// the rounding of the float crossed an integer, so no integer division is needed.
template <typename Pixel>
NUC_INLINE void accumulateRowNarrow(const uchar* src, typename Pixel::Mean* meanRow,
                                    uint32_t* remainder, float* meanOut, uint32_t width,
                                    int sign, int32_t count)
{
    const int32_t previous = count - sign;
    const float floatCount = static_cast<float>(count);
    for (uint32_t x = 0; x < width; ++x) {
        const int32_t kept = int32_t(remainder[x]) + int32_t(meanRow[x]) * previous;
        int32_t total = kept + Pixel::at(src, x) * sign;
        // Removing an image that the set never held cannot go below zero.
        total = total < 0 ? 0 : total;
        const float mean = static_cast<float>(total) / floatCount;
        meanOut[x] = mean;
        int32_t q = static_cast<int32_t>(mean);
        int32_t r = total - q * count;
        q = r < 0 ? q - 1 : q;
        r = r < 0 ? r + count : r;
        q = r >= count ? q + 1 : q;
        r = r >= count ? r - count : r;
        remainder[x] = static_cast<uint32_t>(r);
        meanRow[x] = static_cast<typename Pixel::Mean>(q);
    }
}

// One row with 64-bit sums, for counts beyond the narrow range.
template <typename Pixel>
NUC_INLINE void accumulateRowWide(const uchar* src, typename Pixel::Mean* meanRow,
                                  uint32_t* remainder, float* meanOut, uint32_t width, int sign,
                                  uint32_t count)
{
    const uint64_t previous = sign > 0 ? uint64_t(count) - 1 : uint64_t(count) + 1;
    const float floatCount = static_cast<float>(count);
    for (uint32_t x = 0; x < width; ++x) {
        const uint64_t kept = uint64_t(remainder[x]) + uint64_t(meanRow[x]) * previous;
        const uint64_t value = uint64_t(Pixel::at(src, x));
        const uint64_t total = sign > 0 ? kept + value : (kept >= value ? kept - value : 0);
        meanOut[x] = static_cast<float>(total) / floatCount;
        const uint64_t q = total / count;
        remainder[x] = static_cast<uint32_t>(total - q * count);
        meanRow[x] = static_cast<typename Pixel::Mean>(q);
    }
}

template <typename Pixel>
NUC_INLINE void accumulateRows(QImage& meanImage, const QImage& image, uint32_t width,
                               uint32_t height, int sign, uint32_t count, uint32_t* remainder,
                               float* mean)
{
    // Largest intermediate: remainder + mean * (count + 1) + value < (max + 1) * (count + 2).
    const bool narrow =
        (uint64_t(Pixel::maxValue) + 1) * (uint64_t(count) + 2) <= uint64_t(INT32_MAX);
    for (uint32_t y = 0; y < height; ++y) {
        const uchar* src = image.constScanLine(int(y));
        auto* meanRow = reinterpret_cast<typename Pixel::Mean*>(meanImage.scanLine(int(y)));
        const size_t base = size_t(y) * width;
        if (narrow)
            accumulateRowNarrow<Pixel>(src, meanRow, remainder + base, mean + base, width, sign,
                                       int32_t(count));
        else
            accumulateRowWide<Pixel>(src, meanRow, remainder + base, mean + base, width, sign,
                                     count);
    }
}

NUC_VECTOR_CLONES void accumulateIndexed8(QImage& meanImage, const QImage& image, uint32_t w,
                                          uint32_t h, int sign, uint32_t count,
                                          uint32_t* remainder, float* mean)
{
    accumulateRows<Indexed8Pixel>(meanImage, image, w, h, sign, count, remainder, mean);
}

NUC_VECTOR_CLONES void accumulateRgb32(QImage& meanImage, const QImage& image, uint32_t w,
                                       uint32_t h, int sign, uint32_t count, uint32_t* remainder,
                                       float* mean)
{
    accumulateRows<Rgb32Pixel>(meanImage, image, w, h, sign, count, remainder, mean);
}

NUC_VECTOR_CLONES void accumulateGray16(QImage& meanImage, const QImage& image, uint32_t w,
                                        uint32_t h, int sign, uint32_t count, uint32_t* remainder,
                                        float* mean)
{
    accumulateRows<Gray16Pixel>(meanImage, image, w, h, sign, count, remainder, mean);
}

} // namespace

NUShadingParams::NUShadingParams() = default;
NUShadingParams::~NUShadingParams() = default;

uint32_t NUShadingParams::remainderAt(size_t index) const
{
    if (!remainderBuffer || index >= pixelCount())
        return 0;
    return remainderBuffer[index];
}

bool NUShadingParams::update(QImage& meanImage, QImage& image, int sign)
{
    switch (image.format()) {
    case QImage::Format_Grayscale16:
        return update16bit(meanImage, image, sign);
    case QImage::Format_RGB32:
    case QImage::Format_Indexed8:
        return update8bit(meanImage, image, sign);
    default:
        return false;
    }
}

bool NUShadingParams::update8bit(QImage& meanImage, QImage& image, int sign)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_Indexed8)
        return false;
    return accumulate(meanImage, image, sign, PixelKind::Gray8);
}

bool NUShadingParams::update16bit(QImage& meanImage, QImage& image, int sign)
{
    if (image.format() != QImage::Format_Grayscale16)
        return false;
    return accumulate(meanImage, image, sign, PixelKind::Gray16);
}

bool NUShadingParams::accumulate(QImage& meanImage, const QImage& image, int sign, PixelKind pixelKind)
{
    if (sign != 1 && sign != -1)
        return false;
    if (image.isNull())
        return false;
    const uint32_t w = uint32_t(image.width());
    const uint32_t h = uint32_t(image.height());
    // A set holds images of one kind and one size only: an image that does not match is
    // refused before anything changes.
    if (imageCount > 0 && (pixelKind != kind || w != width || h != height))
        return false;

    width = w;
    height = h;

    uint32_t newCount = 0;
    if (sign > 0) {
        if (imageCount == std::numeric_limits<uint32_t>::max())
            return false;
        newCount = imageCount + 1;
    } else {
        if (imageCount == 0) {
            clear();
            return true;
        }
        newCount = imageCount - 1;
    }
    if (newCount == 0) {
        clear();
        return true;
    }

    const QImage::Format meanFormat =
        pixelKind == PixelKind::Gray16 ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    const bool meanMatches = meanImage.width() == image.width()
        && meanImage.height() == image.height()
        && (meanImage.format() == meanFormat
            || (pixelKind == PixelKind::Gray8 && meanImage.format() == QImage::Format_Indexed8));
    if (!meanMatches)
        return false;

    if (!remainderBuffer) {
        remainderBuffer = allocateZeroed<uint32_t>(pixelCount());
        meanBuffer = allocateZeroed<float>(pixelCount());
        if (!remainderBuffer || !meanBuffer) {
            clear();
            return false;
        }
    }
    kind = pixelKind;
    imageCount = newCount;

    switch (image.format()) {
    case QImage::Format_Grayscale16:
        accumulateGray16(meanImage, image, w, h, sign, imageCount, remainderBuffer.get(),
                         meanBuffer.get());
        break;
    case QImage::Format_RGB32:
        accumulateRgb32(meanImage, image, w, h, sign, imageCount, remainderBuffer.get(),
                        meanBuffer.get());
        break;
    default:
        accumulateIndexed8(meanImage, image, w, h, sign, imageCount, remainderBuffer.get(),
                           meanBuffer.get());
        break;
    }
    return true;
}

namespace {
// Double-precision sum in eight interleaved lanes, so the loop is not one long chain of
// dependent additions.
NUC_VECTOR_CLONES float averageOf(const float* values, size_t count)
{
    double lanes[8] = {};
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (size_t k = 0; k < 8; ++k)
            lanes[k] += values[i + k];
    double sum = 0.0;
    for (; i < count; ++i)
        sum += values[i];
    for (double lane : lanes)
        sum += lane;
    return static_cast<float>(sum / double(count));
}

// Truncates toward zero and clamps to [0, levels - 1] (NaN gives 0).
NUC_INLINE int32_t clampCode(float value, uint32_t levels)
{
    float v = value > 0.0f ? value : 0.0f;
    const float top = float(levels - 1);
    v = v < top ? v : top;
    return static_cast<int32_t>(v);
}

NUC_VECTOR_CLONES void darkMap8(const float* mean, float* map, size_t count, float target)
{
    constexpr float s = float(NUShadingParams::kOffsetStep);
    // s is a power of two, so s * v is exact and the multiply-subtract rounds once, like a
    // fused one.
    static_assert((NUShadingParams::kOffsetStep & (NUShadingParams::kOffsetStep - 1)) == 0,
                  "offset step must be a power of two");
    for (size_t i = 0; i < count; ++i) {
        const float v = mean[i];
        const int32_t code = clampCode(s * v - target, NUShadingParams::kOffsetLevels);
        // Pixels brighter than 200 get no offset; a mask keeps the loop free of branches.
        map[i] = float(code) / s * float(!(v > 200.0f));
    }
}

NUC_VECTOR_CLONES void darkMap16(const float* mean, float* map, size_t count, float target)
{
    constexpr float s = float(NUShadingParams::kOffsetStep);
    const float u = target * s;
    for (size_t i = 0; i < count; ++i) {
        const int32_t code = clampCode((mean[i] - u) / s, NUShadingParams::kOffsetLevels);
        map[i] = float(code) * s;
    }
}

NUC_VECTOR_CLONES void subtractMaps(const float* mean, const float* dark, float* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = mean[i] - dark[i];
}

NUC_VECTOR_CLONES void gainMap(const float* corrected, float* map, size_t count, float target)
{
    for (size_t i = 0; i < count; ++i) {
        const float d = corrected[i];
        float gain = target / d;
        gain = gain >= 1.0f ? gain : 1.0f; // negative values and NaN too
        gain = gain > 2.0f ? 2.0f : gain;
        map[i] = d == 0.0f ? 2.0f : gain;
    }
}

NUC_VECTOR_CLONES void packWords(const float* darkMap, const float* brightMap, size_t count,
                                 bool sixteen, uint16_t* words)
{
    constexpr float step = float(NUShadingParams::kOffsetStep);
    constexpr double gainLevels = double(NUShadingParams::kGainLevels);
    for (size_t i = 0; i < count; ++i) {
        const float offsetValue = sixteen ? darkMap[i] / step : step * darkMap[i];
        const int32_t offsetCode = clampCode(offsetValue, NUShadingParams::kOffsetLevels);
        double gainValue = (double(brightMap[i]) - 1.0) * gainLevels;
        gainValue = gainValue > 0.0 ? gainValue : 0.0;
        gainValue = gainValue < gainLevels - 1.0 ? gainValue : gainLevels - 1.0;
        const int32_t gainCode = static_cast<int32_t>(gainValue);
        words[i] = static_cast<uint16_t>(gainCode | (offsetCode << 10));
    }
}
} // namespace

float NUShadingParams::mean() const
{
    if (!meanBuffer || width == 0 || height == 0)
        return 0.0f;
    return averageOf(meanBuffer.get(), pixelCount());
}

void NUShadingParams::updateTargetParam(float newGainFactor, uint16_t newTargetOffset)
{
    gainFactor = newGainFactor;
    targetOffset = newTargetOffset;
}

void NUShadingParams::makeNUCDark()
{
    if (!prepareMapBuffer())
        return;
    darkMap8(meanBuffer.get(), mapBuffer.get(), pixelCount(), float(targetOffset));
}

void NUShadingParams::makeNUCDark16()
{
    if (!prepareMapBuffer())
        return;
    darkMap16(meanBuffer.get(), mapBuffer.get(), pixelCount(), float(targetOffset));
}

bool NUShadingParams::makeNUCBright(const float* darkMap)
{
    if (!darkMap || !meanBuffer || width == 0 || height == 0)
        return false;
    const size_t count = pixelCount();
    // The dark-corrected values go to a working array so the running mean stays untouched and
    // generating again from the same sets gives the same map.
    if (!workBuffer) {
        workBuffer.reset(new (std::nothrow) float[count]);
        if (!workBuffer)
            return false;
    }
    subtractMaps(meanBuffer.get(), darkMap, workBuffer.get(), count);
    const float target = averageOf(workBuffer.get(), count) * gainFactor;

    if (!prepareMapBuffer())
        return false;
    gainMap(workBuffer.get(), mapBuffer.get(), count, target);
    return true;
}

// The map is rewritten whole, so a map buffer of the current size is reused as it is.
bool NUShadingParams::prepareMapBuffer()
{
    if (!meanBuffer || width == 0 || height == 0) {
        mapBuffer.reset();
        return false;
    }
    if (!mapBuffer)
        mapBuffer.reset(new (std::nothrow) float[pixelCount()]);
    return bool(mapBuffer);
}

void NUShadingParams::clear()
{
    remainderBuffer.reset();
    meanBuffer.reset();
    mapBuffer.reset();
    workBuffer.reset();
    imageCount = 0;
    kind = PixelKind::None;
}

void packBinMap(const NUShadingParams& dark, const NUShadingParams& bright, int bitDepth,
                uint16_t* words)
{
    const float* darkMap = dark.getMapBuffer();
    const float* brightMap = bright.getMapBuffer();
    if (!words || !darkMap || !brightMap)
        return;
    const size_t count = bright.pixelCount();
    if (count == 0 || dark.pixelCount() != count)
        return;
    packWords(darkMap, brightMap, count, bitDepth == 16, words);
}
