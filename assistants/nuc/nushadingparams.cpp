#include "nushadingparams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Hot loops get an AVX2 clone besides the baseline one; the loader picks what the CPU runs.
// NUC_PLAIN_ARITHMETIC builds the baseline alone (a test checks that it gives the same bits).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(NUC_PLAIN_ARITHMETIC)
#define NUC_FUSED_ARITHMETIC 1
#define NUC_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define NUC_VECTOR_CLONES
#endif
#define NUC_INLINE inline __attribute__((always_inline))

// Grey value of one pixel as the set counts it.
struct Indexed8Pixel
{
    using Mean = uint8_t;
    static constexpr int32_t maxValue = 0xFF;
    static NUC_INLINE int32_t at(const uchar* row, uint32_t x) { return row[x]; }
};
struct Rgb32Pixel
{
    using Mean = uint8_t;
    static constexpr int32_t maxValue = 0xFF;
    // (B + G + R) / 3 truncated, the first three bytes of the pixel in memory order. The integer
    // quotient equals the single-precision one truncated: for a sum s <= 765 the rounding error of
    // s / 3.0f is below 2^-15, far less than the 1/3 that separates s / 3 from the next integer.
    static NUC_INLINE int32_t at(const uchar* row, uint32_t x)
    {
        const uchar* p = row + 4 * size_t(x);
        return (int32_t(p[0]) + p[1] + p[2]) / 3;
    }
};
struct Gray16Pixel
{
    using Mean = uint16_t;
    static constexpr int32_t maxValue = 0xFFFF;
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

// Division of the running sums by the image count n without a divide instruction.
//
// New sum = mean * n + delta with delta = remainder + sign * (value - mean), so the new mean is
// mean + floor(delta / n) and the new remainder delta mod n. delta is small (|delta| <= max + n)
// and is lifted by a multiple of n to u = delta + bias >= 0. For 0 <= u < 2^22,
//     floor(u / n) == int((u + 0.5f) * (1.0f / n))
// exactly: (u + 0.5) / n = (2u + 1) / 2n lies at least 1/2n from every integer, while the two
// single-precision roundings (of 1/n and of the product) move it by less than
// (u + 0.5) / n * 2^-23 < 1/2n.
struct CountDivisor
{
    explicit CountDivisor(uint32_t n, int32_t maxValue)
        : count(int32_t(n))
        , inverse(1.0f / static_cast<float>(n))
        , biasQuotient((maxValue + int32_t(n) - 1) / int32_t(n))
        , bias(biasQuotient * int32_t(n))
    {
    }
    // True when every u of a pass stays below 2^22: u <= remainder (<= n) + max + bias
    // (< max + n).
    static bool fits(uint32_t n, int32_t maxValue)
    {
        return 2 * (uint64_t(maxValue) + n) + 1 < (uint64_t(1) << 22);
    }
    int32_t count;
    float inverse;
    int32_t biasQuotient;
    int32_t bias;
};

// One row of an update while the divisor trick holds.
template <int Sign, typename Pixel, typename Rem>
NUC_INLINE void accumulateRowNarrow(const uchar* src, typename Pixel::Mean* meanRow,
                                    Rem* remainder, uint32_t width, const CountDivisor& d)
{
    for (uint32_t x = 0; x < width; ++x) {
        const int32_t m = meanRow[x];
        const int32_t v = Pixel::at(src, x);
        const int32_t u = int32_t(remainder[x]) + (Sign > 0 ? v - m : m - v) + d.bias;
        const int32_t f = static_cast<int32_t>((static_cast<float>(u) + 0.5f) * d.inverse);
        int32_t q = m + f - d.biasQuotient;
        int32_t r = u - f * d.count;
        // Taking out an image the set never held cannot take the sum below zero or the mean
        // above the largest grey value.
        r = q < 0 ? 0 : r;
        q = q < 0 ? 0 : q;
        q = q > Pixel::maxValue ? Pixel::maxValue : q;
        remainder[x] = static_cast<Rem>(r);
        meanRow[x] = static_cast<typename Pixel::Mean>(q);
    }
}

// 8-bit images with up to 256 images in the set (remainders of one byte): the same steps in
// 16-bit lanes. Here u < 1024, and floor(u / n) == ((u * M) >> 16) >> (L - 1) with
// L = ceil(log2 n) and M = ceil(2^(15 + L) / n) < 2^16, exact for every u <= 2^15 and
// 2 <= n <= 256: the error u * (M * n - 2^(15 + L)) / (n * 2^(15 + L)) stays below 1/n.
struct ByteDivisor
{
    explicit ByteDivisor(uint32_t n)
    {
        int l = 0;
        while ((1u << l) < n)
            ++l;
        count = uint16_t(n);
        multiplier = uint16_t(((uint32_t(1) << (15 + l)) + n - 1) / n);
        shift = l - 1;
        biasQuotient = uint16_t((0xFF + n - 1) / n);
        bias = uint16_t(biasQuotient * n);
    }
    static bool fits(uint32_t n) { return n >= 2 && n <= 0x100; }
    uint16_t count;
    uint16_t multiplier;
    int shift;
    uint16_t biasQuotient;
    uint16_t bias;
};

template <int Sign, typename Pixel>
NUC_INLINE void accumulateRowBytes(const uchar* __restrict src, uint8_t* __restrict meanRow,
                                   uint8_t* __restrict remainder, uint32_t width, ByteDivisor d)
{
    for (uint32_t x = 0; x < width; ++x) {
        const uint16_t m = meanRow[x];
        const uint16_t v = uint16_t(Pixel::at(src, x));
        const uint16_t u = uint16_t(remainder[x] + (Sign > 0 ? v - m : m - v) + d.bias);
        const uint16_t f = uint16_t(uint16_t((uint32_t(u) * d.multiplier) >> 16) >> d.shift);
        int16_t q = int16_t(m + f - d.biasQuotient);
        uint16_t r = uint16_t(u - f * d.count);
        r = q < 0 ? 0 : r;
        q = q < 0 ? 0 : q;
        q = q > 0xFF ? 0xFF : q;
        remainder[x] = uint8_t(r);
        meanRow[x] = uint8_t(q);
    }
}

// One row with 64-bit sums, for counts beyond the narrow range (millions of images).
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
        meanRow[x] = static_cast<typename Pixel::Mean>(std::min<uint64_t>(q, Pixel::maxValue));
    }
}

template <typename Pixel, typename Rem>
NUC_INLINE void accumulateRows(QImage& meanImage, const QImage& image, uint32_t width,
                               uint32_t height, int sign, uint32_t count, Rem* remainder)
{
    const bool narrow = CountDivisor::fits(count, Pixel::maxValue);
    const CountDivisor divisor(count, Pixel::maxValue);
    constexpr bool byteLanes = sizeof(typename Pixel::Mean) == 1 && sizeof(Rem) == 1;
    const bool bytes = byteLanes && ByteDivisor::fits(count);
    const ByteDivisor byteDivisor(bytes ? count : 2);
    for (uint32_t y = 0; y < height; ++y) {
        const uchar* src = image.constScanLine(int(y));
        auto* meanRow = reinterpret_cast<typename Pixel::Mean*>(meanImage.scanLine(int(y)));
        Rem* rem = remainder + size_t(y) * width;
        if constexpr (byteLanes) {
            if (bytes) {
                if (sign > 0)
                    accumulateRowBytes<+1, Pixel>(src, meanRow, rem, width, byteDivisor);
                else
                    accumulateRowBytes<-1, Pixel>(src, meanRow, rem, width, byteDivisor);
                continue;
            }
        }
        if (narrow && sign > 0)
            accumulateRowNarrow<+1, Pixel>(src, meanRow, rem, width, divisor);
        else if (narrow)
            accumulateRowNarrow<-1, Pixel>(src, meanRow, rem, width, divisor);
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

} // namespace

struct nuc_detail::MeanView
{
    const uchar* meanBits = nullptr;
    qsizetype meanStride = 0;
    bool sixteen = false;
    const void* remainder = nullptr;
    int remainderBytes = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t count = 0;
    const float* fractions = nullptr; // the mean already derived, else null
    void (*derive)(const MeanView&, uint32_t, float*, bool) = nullptr;

    bool narrow() const
    {
        return (uint64_t(sixteen ? 0xFFFF : 0xFF) + 1) * count <= uint64_t(INT32_MAX);
    }
};

namespace {
using nuc_detail::MeanView;

// The running mean of one set as fractions, read row by row from the mean image and the
// remainders: float(sum) / float(n) with sum = mean * n + remainder, without a divide per pixel.
//
// With fused multiply-adds: q = a * y with y = RN(1 / b) is within one unit in the last place of
// a / b, the residual a - q * b is exact in one fused step, and q + residual * y rounded once
// is the correctly rounded quotient a / b (Markstein's correction).
// Without them: the single-precision quotient a / b of two floats is never a midpoint between
// two floats and lies at least 2^-48 (relative) away from one, so rounding a * (1 / b), taken in
// double precision (error below 2^-52), to single precision gives exactly a / b as well.
template <bool Fused>
NUC_INLINE float quotient(float a, float b, float inverse, double wideInverse)
{
    if constexpr (Fused) {
        const float q = a * inverse;
        const float residual = __builtin_fmaf(-q, b, a);
        return __builtin_fmaf(residual, inverse, q);
    } else {
        (void)b;
        (void)inverse;
        return static_cast<float>(static_cast<double>(a) * wideInverse);
    }
}

template <bool Fused, typename MeanT, typename Rem>
NUC_INLINE void fractionRow(const MeanT* mean, const Rem* rem, float* out, uint32_t width,
                            uint32_t count, bool narrow)
{
    const float b = static_cast<float>(count);
    const float inverse = 1.0f / b;
    const double wideInverse = 1.0 / static_cast<double>(b);
    if constexpr (sizeof(MeanT) == 1 && sizeof(Rem) == 1) {
        // 8-bit means of up to 256 images: the sum fits 16 bits (255 * 256 + 255).
        if (count <= 0x100) {
            const uint16_t n = uint16_t(count);
            for (uint32_t x = 0; x < width; ++x) {
                const uint16_t sum = uint16_t(uint16_t(mean[x]) * n + rem[x]);
                out[x] = quotient<Fused>(static_cast<float>(sum), b, inverse, wideInverse);
            }
            return;
        }
    }
    if (narrow) {
        const int32_t n = int32_t(count);
        for (uint32_t x = 0; x < width; ++x) {
            const float sum = static_cast<float>(int32_t(mean[x]) * n + int32_t(rem[x]));
            out[x] = quotient<Fused>(sum, b, inverse, wideInverse);
        }
    } else {
        for (uint32_t x = 0; x < width; ++x) {
            const float sum = static_cast<float>(uint64_t(mean[x]) * count + rem[x]);
            out[x] = quotient<Fused>(sum, b, inverse, wideInverse);
        }
    }
}

template <bool Fused, typename MeanT>
NUC_INLINE void fractionRowAny(const MeanView& view, const MeanT* mean, size_t offset, float* out,
                               bool narrow)
{
    switch (view.remainderBytes) {
    case 1:
        fractionRow<Fused>(mean, static_cast<const uint8_t*>(view.remainder) + offset, out,
                           view.width, view.count, narrow);
        break;
    case 2:
        fractionRow<Fused>(mean, static_cast<const uint16_t*>(view.remainder) + offset, out,
                           view.width, view.count, narrow);
        break;
    default:
        fractionRow<Fused>(mean, static_cast<const uint32_t*>(view.remainder) + offset, out,
                           view.width, view.count, narrow);
        break;
    }
}

template <bool Fused>
NUC_INLINE void deriveRow(const MeanView& view, uint32_t y, float* out, bool narrow)
{
    const size_t offset = size_t(y) * view.width;
    const uchar* bits = view.meanBits + qsizetype(y) * view.meanStride;
    if (view.sixteen)
        fractionRowAny<Fused>(view, reinterpret_cast<const uint16_t*>(bits), offset, out, narrow);
    else
        fractionRowAny<Fused>(view, bits, offset, out, narrow);
}

void deriveRowPlain(const MeanView& view, uint32_t y, float* out, bool narrow)
{
    deriveRow<false>(view, y, out, narrow);
}

#ifdef NUC_FUSED_ARITHMETIC
__attribute__((target("arch=x86-64-v3"))) void deriveRowFused(const MeanView& view, uint32_t y,
                                                              float* out, bool narrow)
{
    deriveRow<true>(view, y, out, narrow);
}
#endif

// Both ways give the same bits; the fused one where the processor has fused multiply-adds.
using RowDeriver = void (*)(const MeanView&, uint32_t, float*, bool);
RowDeriver rowDeriver()
{
#ifdef NUC_FUSED_ARITHMETIC
    static const RowDeriver chosen =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? deriveRowFused
                                                                         : deriveRowPlain;
    return chosen;
#else
    return deriveRowPlain;
#endif
}

// Row y of the running mean: a pointer into the derived fractions, or `scratch` filled.
NUC_INLINE const float* meanRow(const MeanView& view, uint32_t y, float* scratch, bool narrow)
{
    if (view.fractions)
        return view.fractions + size_t(y) * view.width;
    view.derive(view, y, scratch, narrow);
    return scratch;
}

NUC_VECTOR_CLONES void fractionMean(const MeanView& view, float* out)
{
    const bool narrow = view.narrow();
    for (uint32_t y = 0; y < view.height; ++y)
        meanRow(view, y, out + size_t(y) * view.width, narrow);
}

// Sum of values in double precision, in sixteen interleaved lanes so the loop is not one long
// chain of dependent additions. Rows are added one after another, each from lane 0, so the
// order of the additions depends only on the image size.
struct LaneSum
{
    static constexpr uint32_t kLanes = 16;
    double lanes[kLanes] = {};

    // The lanes as vectors of four doubles: each lane adds the same values in the same order as
    // one scalar lane would, so the total does not depend on the clone that runs.
    typedef double Double4 __attribute__((vector_size(32)));
    typedef float Float4 __attribute__((vector_size(16)));

    NUC_INLINE void addRow(const float* row, uint32_t width)
    {
        Double4 acc[kLanes / 4];
        std::memcpy(acc, lanes, sizeof(acc));
        size_t x = 0;
        for (; x + kLanes <= width; x += kLanes) {
            for (uint32_t k = 0; k < kLanes / 4; ++k) {
                Float4 values;
                std::memcpy(&values, row + x + 4 * k, sizeof(values));
                acc[k] += __builtin_convertvector(values, Double4);
            }
        }
        std::memcpy(lanes, acc, sizeof(acc));
        for (uint32_t k = 0; x + k < width; ++k)
            lanes[k] += static_cast<double>(row[x + k]);
    }

    double total() const
    {
        double pairs[kLanes / 2];
        for (uint32_t k = 0; k < kLanes / 2; ++k)
            pairs[k] = lanes[2 * k] + lanes[2 * k + 1];
        double sum = 0.0;
        for (double pair : pairs)
            sum += pair;
        return sum;
    }
};

// Truncates toward zero and clamps to [0, levels - 1] (NaN gives 0).
NUC_INLINE int32_t clampCode(float value, uint32_t levels)
{
    float v = value > 0.0f ? value : 0.0f;
    const float top = float(levels - 1);
    v = v < top ? v : top;
    return static_cast<int32_t>(v);
}

// Calls rowFn(mean, offset) for every row: the row's running mean (derived on the fly into a
// row buffer unless already derived) and the index of its first pixel.
template <typename RowFn>
NUC_INLINE void forEachMeanRow(const MeanView& view, RowFn rowFn)
{
    std::vector<float> scratch(view.fractions ? 0 : view.width);
    const bool narrow = view.narrow();
    for (uint32_t y = 0; y < view.height; ++y)
        rowFn(meanRow(view, y, scratch.data(), narrow), size_t(y) * view.width);
}

// Offset codes straight from the integer running mean m and the remainder r (sum = m * n + r,
// 0 <= r < n), without the fractional mean v = RN(sum / n). For n <= 256 the fraction sum / n
// lies at least 1/4n away from every multiple of 1/4 it is not equal to, far more than half a
// unit in the last place of a float below 2^16 (2^-9), so v and sum / n fall on the same side of
// every quarter and every integer, and the codes come out as the float arithmetic gives them:
// - 8-bit: s * v - T (s = 4) is exact where it is not negative, so its truncation is
//   floor(4 * sum / n) - T = 4m + floor(4r / n) - T; v > 200 exactly when m > 200, or m = 200
//   and r > 0.
// - 16-bit: v - U (U = 4T) is exact where it is not negative, so the code is
//   floor((sum / n - U) / 4) = floor((m - U) / 4), which the remainder cannot move.
constexpr uint32_t kExactCodeCount = 0x100;
constexpr int32_t kDarkCutOff = 200;

template <typename Rem>
NUC_INLINE void exactCodesRow8(const uint8_t* __restrict mean, const Rem* __restrict rem,
                               uint8_t* __restrict out, uint32_t width, uint32_t n, int16_t target)
{
    const int16_t n1 = int16_t(n), n2 = int16_t(2 * n), n3 = int16_t(3 * n);
    for (uint32_t x = 0; x < width; ++x) {
        const int16_t m = mean[x];
        const int16_t r4 = int16_t(4 * int16_t(rem[x]));
        const int16_t quarters = int16_t(4 * m + (r4 >= n1) + (r4 >= n2) + (r4 >= n3));
        int16_t code = int16_t(quarters - target);
        code = code > 0 ? code : 0;
        code = code < int16_t(NUShadingParams::kOffsetLevels - 1)
            ? code
            : int16_t(NUShadingParams::kOffsetLevels - 1);
        const bool cut = m > kDarkCutOff || (m == kDarkCutOff && rem[x] != 0);
        out[x] = uint8_t(cut ? 0 : code);
    }
}

NUC_INLINE void exactCodesRow16(const uint16_t* __restrict mean, uint8_t* __restrict out,
                                uint32_t width, uint16_t u)
{
    for (uint32_t x = 0; x < width; ++x) {
        const uint16_t m = mean[x];
        uint16_t code = uint16_t(uint16_t(m - u) >> 2);
        code = code < uint16_t(NUShadingParams::kOffsetLevels - 1)
            ? code
            : uint16_t(NUShadingParams::kOffsetLevels - 1);
        out[x] = uint8_t(m >= u ? code : 0);
    }
}

// True when the codes can be taken from the integer mean (it is at hand and n is small).
bool exactCodes(const MeanView& view)
{
    return view.meanBits && view.count >= 1 && view.count <= kExactCodeCount;
}

template <typename Rem>
NUC_INLINE void exactCodes8(const MeanView& view, uint8_t* codes, uint16_t target)
{
    // Beyond the largest quarter count (4 * 255 + 3) every code is 0.
    const int16_t t = int16_t(std::min<uint32_t>(target, 0x400));
    const Rem* rem = static_cast<const Rem*>(view.remainder);
    for (uint32_t y = 0; y < view.height; ++y) {
        const size_t offset = size_t(y) * view.width;
        exactCodesRow8(view.meanBits + qsizetype(y) * view.meanStride, rem + offset,
                       codes + offset, view.width, view.count, t);
    }
}

NUC_VECTOR_CLONES void exactDarkCodes8(const MeanView& view, uint8_t* codes, uint16_t target)
{
    switch (view.remainderBytes) {
    case 1:
        exactCodes8<uint8_t>(view, codes, target);
        break;
    case 2:
        exactCodes8<uint16_t>(view, codes, target);
        break;
    default:
        exactCodes8<uint32_t>(view, codes, target);
        break;
    }
}

NUC_VECTOR_CLONES void exactDarkCodes16(const MeanView& view, uint8_t* codes, uint16_t target)
{
    const uint32_t u = uint32_t(target) * uint32_t(NUShadingParams::kOffsetStep);
    if (u > 0xFFFF) {
        std::fill(codes, codes + size_t(view.width) * view.height, uint8_t(0));
        return;
    }
    for (uint32_t y = 0; y < view.height; ++y)
        exactCodesRow16(reinterpret_cast<const uint16_t*>(view.meanBits
                                                          + qsizetype(y) * view.meanStride),
                        codes + size_t(y) * view.width, view.width, uint16_t(u));
}

// Offset codes of a dark set of 8-bit images; the map value is code / s (0 above 200).
NUC_VECTOR_CLONES void darkCodes8(const MeanView& view, uint8_t* codes, uint16_t targetOffset)
{
    if (exactCodes(view)) {
        exactDarkCodes8(view, codes, targetOffset);
        return;
    }
    constexpr float s = float(NUShadingParams::kOffsetStep);
    const float target = float(targetOffset);
    // s is a power of two, so s * v is exact and the multiply-subtract rounds once, like a
    // fused one.
    static_assert((NUShadingParams::kOffsetStep & (NUShadingParams::kOffsetStep - 1)) == 0,
                  "offset step must be a power of two");
    const uint32_t width = view.width;
    forEachMeanRow(view, [=](const float* mean, size_t offset) {
        uint8_t* out = codes + offset;
        for (uint32_t x = 0; x < width; ++x) {
            const float v = mean[x];
            // Pixels brighter than the cut-off get no offset (a select, no branch).
            const float value = v > float(kDarkCutOff) ? 0.0f : s * v - target;
            out[x] = static_cast<uint8_t>(clampCode(value, NUShadingParams::kOffsetLevels));
        }
    });
}

// Offset codes of a dark set of 16-bit images; the map value is code * s.
NUC_VECTOR_CLONES void darkCodes16(const MeanView& view, uint8_t* codes, uint16_t targetOffset)
{
    if (exactCodes(view)) {
        exactDarkCodes16(view, codes, targetOffset);
        return;
    }
    constexpr float s = float(NUShadingParams::kOffsetStep);
    const float u = float(targetOffset) * s;
    const uint32_t width = view.width;
    forEachMeanRow(view, [=](const float* mean, size_t offset) {
        uint8_t* out = codes + offset;
        for (uint32_t x = 0; x < width; ++x) {
            // Division by a power of two: the same as the product with its exact inverse.
            out[x] = static_cast<uint8_t>(
                clampCode((mean[x] - u) * (1.0f / s), NUShadingParams::kOffsetLevels));
        }
    });
}

NUC_VECTOR_CLONES void codesToValues(const uint8_t* codes, float scale, float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(codes[i]) * scale;
}

// The dark map as the bright set reads it: offset codes times their scale, or map values.
struct DarkCodes
{
    const uint8_t* codes;
    float scale;
    NUC_INLINE float at(size_t i) const { return static_cast<float>(codes[i]) * scale; }
};
struct DarkValues
{
    const float* values;
    NUC_INLINE float at(size_t i) const { return values[i]; }
};

NUC_VECTOR_CLONES double sumOfMean(const MeanView& view)
{
    LaneSum sum;
    forEachMeanRow(view, [&sum, &view](const float* mean, size_t) {
        sum.addRow(mean, view.width);
    });
    return sum.total();
}

// Sum of the dark-corrected bright values (mean - dark), row by row as `mean()` adds.
template <typename Dark>
NUC_INLINE double sumOfDifferences(const MeanView& view, Dark dark)
{
    LaneSum sum;
    const uint32_t width = view.width;
    std::vector<float> differences(width);
    float* row = differences.data();
    forEachMeanRow(view, [&, dark, row](const float* mean, size_t offset) {
        for (uint32_t x = 0; x < width; ++x)
            row[x] = mean[x] - dark.at(offset + x);
        sum.addRow(row, width);
    });
    return sum.total();
}

NUC_VECTOR_CLONES double sumOfDifferencesFromCodes(const MeanView& view, DarkCodes dark)
{
    return sumOfDifferences(view, dark);
}
NUC_VECTOR_CLONES double sumOfDifferencesFromValues(const MeanView& view, DarkValues dark)
{
    return sumOfDifferences(view, dark);
}

// Gain factor of one dark-corrected bright value d: target / d within [1, 2], 2 where d is 0.
NUC_INLINE float gainOf(float d, float target)
{
    float gain = target / d;
    gain = gain >= 1.0f ? gain : 1.0f; // negative values and NaN too
    gain = gain > 2.0f ? 2.0f : gain;
    return d == 0.0f ? 2.0f : gain;
}

template <typename Dark>
NUC_INLINE void gains(const MeanView& view, Dark dark, float target, float* out)
{
    const uint32_t width = view.width;
    forEachMeanRow(view, [=](const float* mean, size_t offset) {
        float* row = out + offset;
        for (uint32_t x = 0; x < width; ++x)
            row[x] = gainOf(mean[x] - dark.at(offset + x), target);
    });
}

NUC_VECTOR_CLONES void gainsFromCodes(const MeanView& view, DarkCodes dark, float target, float* out)
{
    gains(view, dark, target, out);
}
NUC_VECTOR_CLONES void gainsFromValues(const MeanView& view, DarkValues dark, float target,
                                       float* out)
{
    gains(view, dark, target, out);
}

// Gain code of a gain factor: (gain - 1) * gainLevels truncated, within [0, gainLevels - 1].
// Taken in single precision: for gains in [1, 2] gain - 1 and the product by a power of two are
// exact, and outside that range the clamp gives the same code as double precision would.
NUC_INLINE int32_t gainCode(float gain)
{
    static_assert((NUShadingParams::kGainLevels & (NUShadingParams::kGainLevels - 1)) == 0,
                  "gain levels must be a power of two");
    return clampCode((gain - 1.0f) * float(NUShadingParams::kGainLevels),
                     NUShadingParams::kGainLevels);
}

// Map words from the offset codes themselves (the dark map's own scale).
NUC_VECTOR_CLONES void packWordsFromCodes(const uint8_t* offsetCodes, const float* brightMap,
                                          size_t count, uint16_t* words)
{
    for (size_t i = 0; i < count; ++i)
        words[i] = static_cast<uint16_t>(gainCode(brightMap[i]) | (int32_t(offsetCodes[i]) << 10));
}

// Gain code of a dark-corrected bright value d, as gainCode(gainOf(d, target)) gives it but with
// fewer steps: the clamp of the gain to [1, 2] is left to the clamp of the code. With g the
// quotient, g * 1024 is exact, so g * 1024 - 1024 rounds as (g - 1) * 1024 does; below 1 it is
// not positive (code 0), above 2 it is above 1024 (code 1023), NaN gives 0 like a gain of 1.
NUC_INLINE int32_t gainCodeOf(float d, float target)
{
    constexpr float levels = float(NUShadingParams::kGainLevels);
    const int32_t code = clampCode((target / d) * levels - levels, NUShadingParams::kGainLevels);
    return d == 0.0f ? int32_t(NUShadingParams::kGainLevels - 1) : code;
}

// Map words straight from the bright set's running mean and the dark set's offset codes (at the
// words' own scale): the gains as `gainsFromCodes` makes them, packed at once.
NUC_VECTOR_CLONES void packWordsFromMean(const MeanView& view, DarkCodes dark, float target,
                                         uint16_t* words)
{
    const uint32_t width = view.width;
    forEachMeanRow(view, [=](const float* mean, size_t offset) {
        uint16_t* out = words + offset;
        const uint8_t* codes = dark.codes + offset;
        for (uint32_t x = 0; x < width; ++x) {
            const float d = mean[x] - static_cast<float>(codes[x]) * dark.scale;
            out[x] = static_cast<uint16_t>(gainCodeOf(d, target) | (int32_t(codes[x]) << 10));
        }
    });
}

// Map words from dark map values taken at the 8-bit (x 4) or 16-bit (/ 4) scale.
NUC_VECTOR_CLONES void packWords(const float* darkMap, const float* brightMap, size_t count,
                                 bool sixteen, uint16_t* words)
{
    constexpr float step = float(NUShadingParams::kOffsetStep);
    for (size_t i = 0; i < count; ++i) {
        const float offsetValue = sixteen ? darkMap[i] / step : step * darkMap[i];
        const int32_t offsetCode = clampCode(offsetValue, NUShadingParams::kOffsetLevels);
        words[i] = static_cast<uint16_t>(gainCode(brightMap[i]) | (offsetCode << 10));
    }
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

bool NUShadingParams::hasMean() const
{
    return imageCount > 0 && remainderBuffer && (meanStale ? !meanSource.isNull() : bool(meanBuffer));
}

MeanView NUShadingParams::meanView() const
{
    MeanView view;
    view.sixteen = kind == PixelKind::Gray16;
    view.remainder = remainderBuffer.get();
    view.remainderBytes = remainderBytes;
    view.width = width;
    view.height = height;
    view.count = imageCount;
    if (meanStale) {
        view.derive = rowDeriver();
        view.meanBits = meanSource.constBits();
        view.meanStride = meanSource.bytesPerLine();
    } else {
        view.fractions = meanBuffer.get();
    }
    return view;
}

bool NUShadingParams::ensureMean() const
{
    if (!hasMean())
        return false;
    if (meanStale) {
        if (!meanBuffer)
            meanBuffer.reset(new (std::nothrow) float[pixelCount()]);
        if (!meanBuffer)
            return false;
        fractionMean(meanView(), meanBuffer.get());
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

    // A pending bright map is made before the mean it reads changes.
    if (!materializeGains())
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

float NUShadingParams::mean() const
{
    if (width == 0 || height == 0 || !hasMean())
        return 0.0f;
    return static_cast<float>(sumOfMean(meanView()) / double(pixelCount()));
}

void NUShadingParams::updateTargetParam(float newGainFactor, uint16_t newTargetOffset)
{
    gainFactor = newGainFactor;
    targetOffset = newTargetOffset;
}

void NUShadingParams::makeNUCDark()
{
    if (!prepareOffsetCodes())
        return;
    darkCodes8(meanView(), offsetCodes.get(), targetOffset);
    offsetScale = 1.0f / float(kOffsetStep);
}

void NUShadingParams::makeNUCDark16()
{
    if (!prepareOffsetCodes())
        return;
    darkCodes16(meanView(), offsetCodes.get(), targetOffset);
    offsetScale = float(kOffsetStep);
}

// The dark-corrected values are taken twice from the running mean (for their average, then for
// the gains) rather than stored; the running mean stays untouched, so generating again from the
// same sets gives the same map.
bool NUShadingParams::makeNUCBright(const float* darkMap)
{
    if (!darkMap || width == 0 || height == 0 || !hasMean())
        return false;
    const MeanView view = meanView();
    const DarkValues dark{darkMap};
    const float target = static_cast<float>(sumOfDifferencesFromValues(view, dark)
                                            / double(pixelCount()))
        * gainFactor;
    // darkMap may be this set's own map: the gains overwrite it value by value.
    if (!prepareMapBuffer())
        return false;
    gainsFromValues(view, dark, target, mapBuffer.get());
    return true;
}

bool NUShadingParams::makeNUCBright(const NUShadingParams& dark)
{
    if (dark.pixelCount() != pixelCount())
        return false;
    if (!dark.offsetCodes || &dark == this)
        return makeNUCBright(dark.getMapBuffer());
    if (width == 0 || height == 0 || !hasMean())
        return false;
    const MeanView view = meanView();
    const DarkCodes codes{dark.offsetCodes.get(), dark.offsetScale};
    const double sum = sumOfDifferencesFromCodes(view, codes);
    // The gains are made when they are asked for, when the set changes, or straight into the
    // map words (packBinMap).
    mapBuffer.reset();
    offsetCodes.reset();
    mapStale = false;
    gainTarget = static_cast<float>(sum / double(pixelCount())) * gainFactor;
    gainDarkCodes = dark.offsetCodes;
    gainDarkScale = dark.offsetScale;
    gainsPending = true;
    return true;
}

// Makes the pending gains into the map buffer; false when it cannot be allocated.
bool NUShadingParams::materializeGains() const
{
    if (!gainsPending)
        return true;
    if (!mapBuffer)
        mapBuffer.reset(new (std::nothrow) float[pixelCount()]);
    if (!mapBuffer) {
        dropPendingGains();
        return false;
    }
    gainsFromCodes(meanView(), DarkCodes{gainDarkCodes.get(), gainDarkScale}, gainTarget,
                   mapBuffer.get());
    dropPendingGains();
    return true;
}

void NUShadingParams::dropPendingGains() const
{
    gainsPending = false;
    gainDarkCodes.reset();
}

const float* NUShadingParams::getMapBuffer() const
{
    if (gainsPending && !materializeGains())
        return nullptr;
    if (offsetCodes && mapStale) {
        if (!mapBuffer)
            mapBuffer.reset(new (std::nothrow) float[pixelCount()]);
        if (!mapBuffer)
            return nullptr;
        codesToValues(offsetCodes.get(), offsetScale, mapBuffer.get(), pixelCount());
        mapStale = false;
    }
    return mapBuffer.get();
}

// Every map is made afresh: the other kind of map goes; a buffer of the current size is reused.
bool NUShadingParams::prepareMapBuffer()
{
    offsetCodes.reset();
    mapStale = false;
    dropPendingGains();
    if (width == 0 || height == 0 || !hasMean()) {
        mapBuffer.reset();
        return false;
    }
    if (!mapBuffer)
        mapBuffer.reset(new (std::nothrow) float[pixelCount()]);
    return bool(mapBuffer);
}

bool NUShadingParams::prepareOffsetCodes()
{
    dropPendingGains();
    if (width == 0 || height == 0 || !hasMean()) {
        mapBuffer.reset();
        offsetCodes.reset();
        mapStale = false;
        return false;
    }
    // Codes still read by a bright set's pending gains stay as they are.
    if (!offsetCodes || offsetCodes.use_count() > 1)
        offsetCodes.reset(new (std::nothrow) uint8_t[pixelCount()]);
    mapStale = bool(offsetCodes);
    if (!offsetCodes)
        mapBuffer.reset();
    return bool(offsetCodes);
}

void NUShadingParams::clear()
{
    remainderBuffer.reset();
    remainderBytes = 1;
    meanBuffer.reset();
    meanSource = QImage();
    meanStale = false;
    mapBuffer.reset();
    mapStale = false;
    offsetCodes.reset();
    dropPendingGains();
    imageCount = 0;
    kind = PixelKind::None;
}

void packBinMap(const NUShadingParams& dark, const NUShadingParams& bright, int bitDepth,
                uint16_t* words)
{
    if (!words || !dark.hasMap() || !bright.hasMap())
        return;
    const size_t count = bright.pixelCount();
    if (count == 0 || dark.pixelCount() != count)
        return;
    // Offset codes at the scale the depth asks for are the words' offset codes themselves.
    const bool sixteen = bitDepth == 16;
    const float ownScale = sixteen ? float(NUShadingParams::kOffsetStep)
                                   : 1.0f / float(NUShadingParams::kOffsetStep);
    const bool ownCodes = dark.offsetCodes && dark.offsetScale == ownScale;
    if (ownCodes && bright.gainsPending && bright.gainDarkCodes == dark.offsetCodes) {
        packWordsFromMean(bright.meanView(), DarkCodes{dark.offsetCodes.get(), dark.offsetScale},
                          bright.gainTarget, words);
        return;
    }
    const float* brightMap = bright.getMapBuffer();
    if (!brightMap)
        return;
    if (ownCodes) {
        packWordsFromCodes(dark.offsetCodes.get(), brightMap, count, words);
        return;
    }
    const float* darkMap = dark.getMapBuffer();
    if (darkMap)
        packWords(darkMap, brightMap, count, sixteen, words);
}
