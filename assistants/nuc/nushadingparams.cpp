#include "nushadingparams.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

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

// Remainders are kept as narrow as the image count allows (a remainder is below the count):
// one byte up to 256 images, two up to 65536, four beyond.
int remainderBytesFor(uint32_t count)
{
    return count <= 0x100u ? 1 : count <= 0x10000u ? 2 : 4;
}

// True while every intermediate sum of a pass fits a signed 32-bit integer: remainder +
// mean * (count + 1) + value < (max + 1) * (count + 2).
bool fitsNarrow(uint32_t maxValue, uint32_t count)
{
    return (uint64_t(maxValue) + 1) * (uint64_t(count) + 2) <= uint64_t(INT32_MAX);
}

// One row while every sum fits a signed 32-bit integer. The quotient is estimated in single
// precision and corrected by one step where the estimate crossed an integer, so no integer
// division is needed.
template <int Sign, typename Pixel, typename Rem>
NUC_INLINE void accumulateRowNarrow(const uchar* src, typename Pixel::Mean* meanRow,
                                    Rem* remainder, uint32_t width, int32_t count)
{
    const int32_t previous = count - Sign;
    const float inverse = 1.0f / static_cast<float>(count);
    for (uint32_t x = 0; x < width; ++x) {
        const int32_t kept = int32_t(remainder[x]) + int32_t(meanRow[x]) * previous;
        int32_t total;
        if (Sign > 0) {
            total = kept + Pixel::at(src, x);
        } else {
            total = kept - Pixel::at(src, x);
            // Removing an image that the set never held cannot go below zero.
            total = total < 0 ? 0 : total;
        }
        int32_t q = static_cast<int32_t>(static_cast<float>(total) * inverse);
        int32_t r = total - q * count;
        q = r < 0 ? q - 1 : q;
        r = r < 0 ? r + count : r;
        q = r >= count ? q + 1 : q;
        r = r >= count ? r - count : r;
        remainder[x] = static_cast<Rem>(r);
        meanRow[x] = static_cast<typename Pixel::Mean>(q);
    }
}

// One row with 64-bit sums, for counts beyond the narrow range.
template <typename Pixel, typename Rem>
NUC_INLINE void accumulateRowWide(const uchar* src, typename Pixel::Mean* meanRow,
                                  Rem* remainder, uint32_t width, int sign, uint32_t count)
{
    const uint64_t previous = sign > 0 ? uint64_t(count) - 1 : uint64_t(count) + 1;
    for (uint32_t x = 0; x < width; ++x) {
        const uint64_t kept = uint64_t(remainder[x]) + uint64_t(meanRow[x]) * previous;
        const uint64_t value = uint64_t(Pixel::at(src, x));
        const uint64_t total = sign > 0 ? kept + value : (kept >= value ? kept - value : 0);
        const uint64_t q = total / count;
        remainder[x] = static_cast<Rem>(total - q * count);
        meanRow[x] = static_cast<typename Pixel::Mean>(q);
    }
}

template <typename Pixel, typename Rem>
NUC_INLINE void accumulateRows(QImage& meanImage, const QImage& image, uint32_t width,
                               uint32_t height, int sign, uint32_t count, Rem* remainder)
{
    const bool narrow = fitsNarrow(Pixel::maxValue, count);
    for (uint32_t y = 0; y < height; ++y) {
        const uchar* src = image.constScanLine(int(y));
        auto* meanRow = reinterpret_cast<typename Pixel::Mean*>(meanImage.scanLine(int(y)));
        Rem* rem = remainder + size_t(y) * width;
        if (narrow && sign > 0)
            accumulateRowNarrow<+1, Pixel>(src, meanRow, rem, width, int32_t(count));
        else if (narrow)
            accumulateRowNarrow<-1, Pixel>(src, meanRow, rem, width, int32_t(count));
        else
            accumulateRowWide<Pixel>(src, meanRow, rem, width, sign, count);
    }
}

template <typename Pixel>
NUC_INLINE void accumulateAny(QImage& meanImage, const QImage& image, uint32_t w, uint32_t h,
                              int sign, uint32_t count, void* remainder, int remainderBytes)
{
    switch (remainderBytes) {
    case 1:
        accumulateRows<Pixel>(meanImage, image, w, h, sign, count, static_cast<uint8_t*>(remainder));
        break;
    case 2:
        accumulateRows<Pixel>(meanImage, image, w, h, sign, count, static_cast<uint16_t*>(remainder));
        break;
    default:
        accumulateRows<Pixel>(meanImage, image, w, h, sign, count, static_cast<uint32_t*>(remainder));
        break;
    }
}

NUC_VECTOR_CLONES void accumulateIndexed8(QImage& meanImage, const QImage& image, uint32_t w,
                                          uint32_t h, int sign, uint32_t count, void* remainder,
                                          int remainderBytes)
{
    accumulateAny<Indexed8Pixel>(meanImage, image, w, h, sign, count, remainder, remainderBytes);
}

NUC_VECTOR_CLONES void accumulateRgb32(QImage& meanImage, const QImage& image, uint32_t w,
                                       uint32_t h, int sign, uint32_t count, void* remainder,
                                       int remainderBytes)
{
    accumulateAny<Rgb32Pixel>(meanImage, image, w, h, sign, count, remainder, remainderBytes);
}

NUC_VECTOR_CLONES void accumulateGray16(QImage& meanImage, const QImage& image, uint32_t w,
                                        uint32_t h, int sign, uint32_t count, void* remainder,
                                        int remainderBytes)
{
    accumulateAny<Gray16Pixel>(meanImage, image, w, h, sign, count, remainder, remainderBytes);
}

// The running mean as a fraction, (mean image * count + remainder) / count in single
// precision: the same value for every pixel as the sum of the set divided by the count.
template <typename MeanT, typename Rem>
NUC_INLINE void fractionRows(const QImage& meanImage, const Rem* remainder, float* out,
                             uint32_t width, uint32_t height, uint32_t count, bool narrow)
{
    const float floatCount = static_cast<float>(count);
    for (uint32_t y = 0; y < height; ++y) {
        const auto* meanRow = reinterpret_cast<const MeanT*>(meanImage.constScanLine(int(y)));
        const Rem* rem = remainder + size_t(y) * width;
        float* row = out + size_t(y) * width;
        if (narrow) {
            for (uint32_t x = 0; x < width; ++x)
                row[x] = static_cast<float>(int32_t(meanRow[x]) * int32_t(count) + int32_t(rem[x]))
                    / floatCount;
        } else {
            for (uint32_t x = 0; x < width; ++x)
                row[x] = static_cast<float>(uint64_t(meanRow[x]) * count + rem[x]) / floatCount;
        }
    }
}

template <typename MeanT>
NUC_INLINE void fractionAny(const QImage& meanImage, const void* remainder, int remainderBytes,
                            float* out, uint32_t w, uint32_t h, uint32_t count, bool narrow)
{
    switch (remainderBytes) {
    case 1:
        fractionRows<MeanT>(meanImage, static_cast<const uint8_t*>(remainder), out, w, h, count, narrow);
        break;
    case 2:
        fractionRows<MeanT>(meanImage, static_cast<const uint16_t*>(remainder), out, w, h, count, narrow);
        break;
    default:
        fractionRows<MeanT>(meanImage, static_cast<const uint32_t*>(remainder), out, w, h, count, narrow);
        break;
    }
}

NUC_VECTOR_CLONES void fractionMean(const QImage& meanImage, bool sixteen, const void* remainder,
                                    int remainderBytes, float* out, uint32_t w, uint32_t h,
                                    uint32_t count)
{
    const bool narrow = fitsNarrow(sixteen ? 0xFFFFu : 0xFFu, count);
    if (sixteen)
        fractionAny<uint16_t>(meanImage, remainder, remainderBytes, out, w, h, count, narrow);
    else
        fractionAny<uint8_t>(meanImage, remainder, remainderBytes, out, w, h, count, narrow);
}

} // namespace

NUShadingParams::NUShadingParams() = default;
NUShadingParams::~NUShadingParams() = default;

uint32_t NUShadingParams::remainderAt(size_t index) const
{
    if (!remainderBuffer || index >= pixelCount())
        return 0;
    const unsigned char* p = remainderBuffer.get() + index * size_t(remainderBytes);
    switch (remainderBytes) {
    case 1:
        return *p;
    case 2:
        return *reinterpret_cast<const uint16_t*>(p);
    default:
        return *reinterpret_cast<const uint32_t*>(p);
    }
}

const float* NUShadingParams::getMeanBuffer() const
{
    if (!ensureMean())
        return nullptr;
    return meanBuffer.get();
}

bool NUShadingParams::ensureMean() const
{
    if (imageCount == 0 || !remainderBuffer)
        return false;
    if (meanStale) {
        if (!meanBuffer)
            meanBuffer.reset(new (std::nothrow) float[pixelCount()]);
        if (!meanBuffer)
            return false;
        fractionMean(meanSource, kind == PixelKind::Gray16, remainderBuffer.get(), remainderBytes,
                     meanBuffer.get(), width, height, imageCount);
        meanStale = false;
        // Drop the shared reference so the owner's next change does not copy the image.
        meanSource = QImage();
    }
    return true;
}

// Makes room for remainders of `count` images, widening the stored ones when needed.
bool NUShadingParams::prepareRemainders(uint32_t count)
{
    const int bytes = std::max(remainderBytesFor(count), remainderBuffer ? remainderBytes : 1);
    if (remainderBuffer && bytes == remainderBytes)
        return true;
    std::unique_ptr<unsigned char[]> wider(new (std::nothrow) unsigned char[pixelCount() * size_t(bytes)]());
    if (!wider)
        return false;
    if (remainderBuffer) {
        for (size_t i = 0, n = pixelCount(); i < n; ++i) {
            const uint32_t value = remainderAt(i);
            if (bytes == 2)
                reinterpret_cast<uint16_t*>(wider.get())[i] = static_cast<uint16_t>(value);
            else
                reinterpret_cast<uint32_t*>(wider.get())[i] = value;
        }
    }
    remainderBuffer = std::move(wider);
    remainderBytes = bytes;
    return true;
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

    if (!prepareRemainders(newCount)) {
        if (imageCount == 0)
            clear();
        return false;
    }
    kind = pixelKind;
    imageCount = newCount;
    meanSource = QImage();

    switch (image.format()) {
    case QImage::Format_Grayscale16:
        accumulateGray16(meanImage, image, w, h, sign, imageCount, remainderBuffer.get(),
                         remainderBytes);
        break;
    case QImage::Format_RGB32:
        accumulateRgb32(meanImage, image, w, h, sign, imageCount, remainderBuffer.get(),
                        remainderBytes);
        break;
    default:
        accumulateIndexed8(meanImage, image, w, h, sign, imageCount, remainderBuffer.get(),
                           remainderBytes);
        break;
    }
    // The fractional mean is derived on demand from the mean image and the remainders.
    meanSource = meanImage;
    meanStale = true;
    return true;
}

namespace {
// Average of value(0) .. value(count - 1), summed in double precision in eight interleaved
// lanes, so the loop is not one long chain of dependent additions.
template <typename Value>
NUC_INLINE float laneAverage(size_t count, Value value)
{
    double lanes[8] = {};
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (size_t k = 0; k < 8; ++k)
            lanes[k] += value(i + k);
    double sum = 0.0;
    for (; i < count; ++i)
        sum += value(i);
    for (double lane : lanes)
        sum += lane;
    return static_cast<float>(sum / double(count));
}

NUC_VECTOR_CLONES float averageOf(const float* values, size_t count)
{
    return laneAverage(count, [values](size_t i) { return values[i]; });
}

// Average of the dark-corrected bright values (mean - dark).
NUC_VECTOR_CLONES float averageOfDifference(const float* mean, const float* dark, size_t count)
{
    return laneAverage(count, [mean, dark](size_t i) { return mean[i] - dark[i]; });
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

NUC_VECTOR_CLONES void gainMap(const float* mean, const float* dark, float* map, size_t count,
                                float target)
{
    for (size_t i = 0; i < count; ++i) {
        const float d = mean[i] - dark[i];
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
    if (width == 0 || height == 0 || !ensureMean())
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
    if (!darkMap || width == 0 || height == 0 || !ensureMean())
        return false;
    const size_t count = pixelCount();
    // The dark-corrected values are formed on the fly, twice, rather than stored: the running
    // mean stays untouched, so generating again from the same sets gives the same map.
    const float target = averageOfDifference(meanBuffer.get(), darkMap, count) * gainFactor;
    if (!prepareMapBuffer())
        return false;
    gainMap(meanBuffer.get(), darkMap, mapBuffer.get(), count, target);
    return true;
}

// The map is rewritten whole, so a map buffer of the current size is reused as it is.
bool NUShadingParams::prepareMapBuffer()
{
    if (width == 0 || height == 0 || !ensureMean()) {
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
    remainderBytes = 1;
    meanBuffer.reset();
    meanSource = QImage();
    meanStale = false;
    mapBuffer.reset();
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
