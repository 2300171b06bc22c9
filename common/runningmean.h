#pragma once
// The exact running mean of a set of images, as the assistants that average images keep it.
//
// Per pixel the caller keeps the integer mean (its mean image) and this class the remainder, so
// that mean * count + remainder == the sum of the values of the images in the set. Adding or
// removing an image updates both in one step, so the mean stays the exact integer mean and taking
// an image out again gives back the mean from before it went in. A remainder is below the count:
// remainders are one byte wide up to 256 images, two bytes up to 65536 and four beyond.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <variant>
#include <vector>

namespace Rovik {

class RunningMean
{
public:
    // Makes room for the remainders of `pixels` pixels in a set of `count` images: zeros the
    // first time, widened with their values kept when the count outgrows them. False, with
    // nothing changed, when memory is short.
    bool prepare(size_t pixels, uint32_t count)
    {
        const int bytes = count <= 0x100u ? 1 : count <= 0x10000u ? 2 : 4;
        const size_t held = size();
        if (held != 0 && held != pixels)
            return false;
        if (held == pixels && bytes <= width())
            return true;
        try {
            if (bytes == 1)
                m_remainders = std::vector<uint8_t>(pixels, 0);
            else if (bytes == 2)
                m_remainders = widened<uint16_t>(pixels);
            else
                m_remainders = widened<uint32_t>(pixels);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    void clear() { m_remainders = std::vector<uint8_t>(); }
    size_t size() const
    {
        return std::visit([](const auto& r) { return r.size(); }, m_remainders);
    }
    uint32_t remainderAt(size_t pixel) const
    {
        return std::visit([pixel](const auto& r) { return pixel < r.size() ? uint32_t(r[pixel]) : 0u; },
                          m_remainders);
    }

    // One row of a step of the set from `previous` to `count` images (count >= 1, `prepare` done
    // for count). Per pixel: sum = remainder + mean * previous + contribution, then
    // mean = sum / count and remainder = sum mod count. `contribution` is the image's value for
    // an image added and its negative for one taken out. A sum below zero (an image taken out
    // that the set never held) gives mean 0 and remainder 0; a mean beyond the largest value of
    // `Mean` is held there.
    template <typename Mean>
    void updateRow(size_t firstPixel, Mean* mean, const int32_t* contribution, uint32_t width,
                   uint32_t previous, uint32_t count)
    {
        const bool narrow = fitsInt32<Mean>(previous > count ? previous : count);
        std::visit(
            [&](auto& r) {
                if (narrow)
                    updateRowOf<int32_t>(r.data() + firstPixel, mean, contribution, width, previous, count);
                else
                    updateRowOf<int64_t>(r.data() + firstPixel, mean, contribution, width, previous, count);
            },
            m_remainders);
    }

    // The row's mean as a fraction, float(sum) / float(count) with sum = mean * count + remainder.
    template <typename Mean>
    void fractionRow(size_t firstPixel, const Mean* mean, uint32_t width, uint32_t count,
                     float* out) const
    {
        const bool narrow = fitsInt32<Mean>(count);
        std::visit(
            [&](const auto& r) {
                if (narrow)
                    fractionRowOf<int32_t>(r.data() + firstPixel, mean, width, count, out);
                else
                    fractionRowOf<int64_t>(r.data() + firstPixel, mean, width, count, out);
            },
            m_remainders);
    }

private:
    int width() const
    {
        return std::visit([](const auto& r) { return int(sizeof(r[0])); }, m_remainders);
    }

    template <typename Wide>
    std::vector<Wide> widened(size_t pixels) const
    {
        std::vector<Wide> wide(pixels, 0);
        std::visit(
            [&wide](const auto& r) {
                for (size_t i = 0; i < r.size(); ++i)
                    wide[i] = Wide(r[i]);
            },
            m_remainders);
        return wide;
    }

    // Whether every sum of a set of `count` images fits 32 bits, whatever its sign: the remainder
    // and the value add less than `count` more means to the mean * count.
    template <typename Mean>
    static bool fitsInt32(uint32_t count)
    {
        return (uint64_t(std::numeric_limits<Mean>::max()) + 1) * (uint64_t(count) + 1)
            <= uint64_t(std::numeric_limits<int32_t>::max());
    }

    // Sums are taken 32 bits wide where they fit (the loop then runs in vector lanes) and 64 bits
    // wide beyond. The quotient is taken in double precision: for 0 <= sum < 2^53 the truncated
    // quotient is floor(sum / count) exactly, since sum / count lies at least 1 / count below the
    // next integer, more than the rounding moves it; sums stay far below that (a 16-bit mean
    // times a 32-bit count).
    template <typename Sum, typename Rem, typename Mean>
    static void updateRowOf(Rem* remainder, Mean* mean, const int32_t* contribution,
                            uint32_t width, uint32_t previous, uint32_t count)
    {
        constexpr Sum top = std::numeric_limits<Mean>::max();
        const Sum before = Sum(previous);
        const Sum n = Sum(count);
        const double divisor = double(count);
        for (uint32_t x = 0; x < width; ++x) {
            const Sum sum = Sum(remainder[x]) + Sum(mean[x]) * before + contribution[x];
            const Sum q = sum < 0 ? 0 : Sum(double(sum) / divisor);
            const Sum r = sum < 0 ? 0 : sum - q * n;
            remainder[x] = Rem(r);
            mean[x] = Mean(q < top ? q : top);
        }
    }

    template <typename Sum, typename Rem, typename Mean>
    static void fractionRowOf(const Rem* remainder, const Mean* mean, uint32_t width,
                              uint32_t count, float* out)
    {
        const Sum n = Sum(count);
        const float divisor = float(count);
        for (uint32_t x = 0; x < width; ++x)
            out[x] = float(Sum(mean[x]) * n + Sum(remainder[x])) / divisor;
    }

    std::variant<std::vector<uint8_t>, std::vector<uint16_t>, std::vector<uint32_t>> m_remainders;
};

} // namespace Rovik
