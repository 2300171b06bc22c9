#include "nushadingparams.h"

#include <limits>
#include <new>

namespace {

// Grey value of every pixel of one image row as the set counts it, times `sign`.
void contributionRow(const QImage& image, int y, int sign, int32_t* out)
{
    const uint32_t width = uint32_t(image.width());
    const uchar* row = image.constScanLine(y);
    switch (image.format()) {
    case QImage::Format_Grayscale16: {
        const auto* values = reinterpret_cast<const uint16_t*>(row);
        for (uint32_t x = 0; x < width; ++x)
            out[x] = sign * int32_t(values[x]);
        break;
    }
    case QImage::Format_RGB32:
        // (B + G + R) / 3.0f truncated, the first three bytes of the pixel in memory order. The
        // integer quotient is the same: for a sum s <= 765 the rounding error of s / 3.0f is
        // below 2^-15, far less than the 1/3 that separates s / 3 from the next integer.
        for (uint32_t x = 0; x < width; ++x) {
            const uchar* p = row + 4 * size_t(x);
            out[x] = sign * ((int32_t(p[0]) + p[1] + p[2]) / 3);
        }
        break;
    default: // Indexed8: the colour index itself
        for (uint32_t x = 0; x < width; ++x)
            out[x] = sign * int32_t(row[x]);
        break;
    }
}

// Sum of value(i) over the pixels in double precision, in sixteen interleaved lanes so the loop
// is not one long chain of dependent additions. Every row starts again at lane 0, so the order
// of the additions depends only on the image size.
template <typename Value>
double laneSum(uint32_t width, uint32_t height, Value value)
{
    constexpr uint32_t kLanes = 16;
    double lanes[kLanes] = {};
    for (uint32_t y = 0; y < height; ++y) {
        const size_t row = size_t(y) * width;
        uint32_t x = 0;
        for (; x + kLanes <= width; x += kLanes)
            for (uint32_t k = 0; k < kLanes; ++k)
                lanes[k] += double(value(row + x + k));
        for (uint32_t k = 0; x + k < width; ++k)
            lanes[k] += double(value(row + x + k));
    }
    double sum = 0.0;
    for (uint32_t k = 0; k < kLanes; k += 2)
        sum += lanes[k] + lanes[k + 1];
    return sum;
}

// Truncates toward zero and clamps to [0, levels - 1] (NaN gives 0).
template <typename Real>
int32_t clampCode(Real value, uint32_t levels)
{
    Real v = value > Real(0) ? value : Real(0);
    const Real top = Real(levels - 1);
    v = v < top ? v : top;
    return static_cast<int32_t>(v);
}

// Gain factor of one dark-corrected bright value d: target / d within [1, 2], 2 where d is 0.
float gainOf(float d, float target)
{
    float gain = target / d;
    gain = gain >= 1.0f ? gain : 1.0f; // negative values and NaN too
    gain = gain > 2.0f ? 2.0f : gain;
    return d == 0.0f ? 2.0f : gain;
}

} // namespace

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

bool NUShadingParams::accumulate(QImage& meanImage, const QImage& image, int sign,
                                 PixelKind pixelKind)
{
    if ((sign != 1 && sign != -1) || image.isNull())
        return false;
    const uint32_t w = uint32_t(image.width());
    const uint32_t h = uint32_t(image.height());
    // A set holds images of one kind and one size only: an image that does not match is
    // refused before anything changes.
    if (imageCount > 0 && (pixelKind != kind || w != width || h != height))
        return false;
    width = w;
    height = h;

    if (sign > 0 && imageCount == std::numeric_limits<uint32_t>::max())
        return false;
    const uint32_t previous = imageCount;
    const uint32_t count = sign > 0 ? previous + 1 : previous == 0 ? 0 : previous - 1;
    if (count == 0) {
        clear();
        return true;
    }

    const bool sixteen = pixelKind == PixelKind::Gray16;
    const QImage::Format meanFormat = sixteen ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    if (meanImage.size() != image.size()
        || (meanImage.format() != meanFormat
            && (sixteen || meanImage.format() != QImage::Format_Indexed8)))
        return false;

    std::vector<int32_t> contribution;
    try {
        meanBuffer.resize(pixelCount());
        contribution.resize(w);
    } catch (const std::bad_alloc&) {
        if (imageCount == 0)
            clear();
        return false;
    }
    if (!running.prepare(pixelCount(), count)) {
        if (imageCount == 0)
            clear();
        return false;
    }
    kind = pixelKind;
    imageCount = count;

    for (uint32_t y = 0; y < h; ++y) {
        const size_t first = size_t(y) * w;
        contributionRow(image, int(y), sign, contribution.data());
        uchar* meanRow = meanImage.scanLine(int(y));
        if (sixteen) {
            auto* mean16 = reinterpret_cast<uint16_t*>(meanRow);
            running.updateRow(first, mean16, contribution.data(), w, previous, count);
            running.fractionRow(first, mean16, w, count, meanBuffer.data() + first);
        } else {
            running.updateRow(first, meanRow, contribution.data(), w, previous, count);
            running.fractionRow(first, meanRow, w, count, meanBuffer.data() + first);
        }
    }
    return true;
}

float NUShadingParams::mean() const
{
    if (meanBuffer.empty() || pixelCount() == 0)
        return 0.0f;
    const float* m = meanBuffer.data();
    const double sum = laneSum(width, height, [m](size_t i) { return m[i]; });
    return static_cast<float>(sum / double(pixelCount()));
}

void NUShadingParams::updateTargetParam(float newGainFactor, uint16_t newTargetOffset)
{
    gainFactor = newGainFactor;
    targetOffset = newTargetOffset;
}

bool NUShadingParams::prepareMap()
{
    if (meanBuffer.empty() || pixelCount() == 0) {
        mapBuffer = std::vector<float>();
        return false;
    }
    try {
        mapBuffer.resize(pixelCount());
    } catch (const std::bad_alloc&) {
        mapBuffer = std::vector<float>();
        return false;
    }
    return true;
}

void NUShadingParams::makeNUCDark()
{
    if (!prepareMap())
        return;
    // s is a power of two: s * v is exact, so s * v - target rounds once as a fused
    // multiply-subtract would, and a division by s is the product with its exact inverse.
    static_assert((kOffsetStep & (kOffsetStep - 1)) == 0, "offset step must be a power of two");
    constexpr float s = float(kOffsetStep);
    const float target = float(targetOffset);
    for (size_t i = 0; i < mapBuffer.size(); ++i) {
        const float v = meanBuffer[i];
        const int32_t code = clampCode(s * v - target, kOffsetLevels);
        // Pixels brighter than the cut-off get no offset.
        mapBuffer[i] = v > 200.0f ? 0.0f : float(code) * (1.0f / s);
    }
}

void NUShadingParams::makeNUCDark16()
{
    if (!prepareMap())
        return;
    constexpr float s = float(kOffsetStep);
    const float u = float(targetOffset) * s;
    for (size_t i = 0; i < mapBuffer.size(); ++i)
        mapBuffer[i] = float(clampCode((meanBuffer[i] - u) * (1.0f / s), kOffsetLevels)) * s;
}

// The dark-corrected values mean - dark are taken twice, for their average and then for the
// gains, rather than stored; the running mean stays as it is, so generating again from the same
// sets gives the same map.
bool NUShadingParams::makeNUCBright(const float* darkMap)
{
    if (!darkMap || meanBuffer.empty() || pixelCount() == 0)
        return false;
    const float* m = meanBuffer.data();
    const double sum = laneSum(width, height, [m, darkMap](size_t i) { return m[i] - darkMap[i]; });
    const float target = static_cast<float>(sum / double(pixelCount())) * gainFactor;
    // darkMap may be this set's own map, already of this size: each gain replaces the value it
    // was made from.
    if (!prepareMap())
        return false;
    for (size_t i = 0; i < mapBuffer.size(); ++i)
        mapBuffer[i] = gainOf(meanBuffer[i] - darkMap[i], target);
    return true;
}

bool NUShadingParams::makeNUCBright(const NUShadingParams& dark)
{
    if (dark.pixelCount() != pixelCount())
        return false;
    return makeNUCBright(dark.getMapBuffer());
}

void NUShadingParams::clear()
{
    running.clear();
    meanBuffer = std::vector<float>();
    mapBuffer = std::vector<float>();
    imageCount = 0;
    kind = PixelKind::None;
}

void packBinMap(const NUShadingParams& dark, const NUShadingParams& bright, int bitDepth,
                uint16_t* words)
{
    const float* darkMap = dark.getMapBuffer();
    const float* gains = bright.getMapBuffer();
    const size_t count = bright.pixelCount();
    if (!words || !darkMap || !gains || count == 0 || dark.pixelCount() != count)
        return;
    // Offset codes are map values times the step at 8 bits and divided by it at 16; the step is
    // a power of two, so either is a product with an exact factor.
    const float scale = bitDepth == 16 ? 1.0f / float(NUShadingParams::kOffsetStep)
                                       : float(NUShadingParams::kOffsetStep);
    // The gain code, (gain - 1) * gainLevels truncated, is taken in single precision: for gains
    // in [1, 2] the difference and the product by a power of two are exact, so it equals the
    // double-precision code, and outside that range the clamp gives the same code too.
    static_assert((NUShadingParams::kGainLevels & (NUShadingParams::kGainLevels - 1)) == 0,
                  "gain levels must be a power of two");
    for (size_t i = 0; i < count; ++i) {
        const int32_t offsetCode =
            clampCode(darkMap[i] * scale, NUShadingParams::kOffsetLevels);
        const int32_t gainCode = clampCode((gains[i] - 1.0f) * float(NUShadingParams::kGainLevels),
                                           NUShadingParams::kGainLevels);
        words[i] = static_cast<uint16_t>(gainCode | offsetCode << 10);
    }
}
