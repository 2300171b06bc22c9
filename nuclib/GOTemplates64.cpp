/*
 * Fills a 192-slot table of two-point correction functions, one GO instantiation per combination
 * of source type, first and second reference type, and output kind; combinations it does not build
 * are left as null slots. Each GO call walks the pixels by the byte strides in TCOMP_STRUCT. For
 * every channel it reads a sample from each of the three planes, masks and shifts it, and maps it
 * linearly so that the first reference goes to low and the second to high, clamped to the output
 * mask. Integer kinds first try a vectorised row kernel and fall back to the scalar loop when that
 * kernel does not apply.
 */
#include "GOTemplates64.h"

#include "NucKernels.h"
#include "Saturate.h"

#include <array>
#include <cstring>
#include <utility>
#include <type_traits>

namespace {

// memcpy reads a sample at any alignment; the index counts samples, not bytes.
template <typename T>
uint64_t readSample(const uint8_t* plane, int64_t index)
{
    T value;
    std::memcpy(&value, plane + index * static_cast<int64_t>(sizeof(T)), sizeof(T));
    return value;
}

// A shift of 64 or more bits is undefined in C++, so those cases give 0 instead.
uint64_t maskAndShift(uint64_t sample, const TCOMP_PLANE& plane)
{
    sample &= plane.mask;
    if (plane.shift > 0)
        return plane.shift >= 64 ? 0 : sample >> plane.shift;
    if (plane.shift < 0)
        return plane.shift <= -64 ? 0 : sample << -plane.shift;
    return sample;
}

// Signed 64-bit arithmetic that wraps instead of overflowing (64-bit planes can exceed it).
int64_t wrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t wrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }

uint64_t correctInteger(uint64_t sRaw, uint64_t r0Raw, uint64_t r1Raw, uint64_t low, uint64_t high,
                        uint64_t guardFactor, bool guard, uint64_t outMask)
{
    const int64_t s = static_cast<int64_t>(sRaw);
    const int64_t r0 = static_cast<int64_t>(r0Raw);
    const int64_t r1 = static_cast<int64_t>(r1Raw);
    const int64_t lo = static_cast<int64_t>(low);
    const int64_t span = wrapSub(static_cast<int64_t>(high), lo);
    const int64_t e = wrapSub(r1, r0);
    // When r1 <= r0 the result saturates to the output mask; with guard on, so does a pair whose
    // span / e exceeds guardFactor.
    if (e <= 0 || (guard && wrapMul(static_cast<int64_t>(guardFactor), e) < span))
        return outMask;
    // Multiplying before dividing keeps the fraction: s 150, r0 100, r1 200, low 0, high 1000
    // gives e 100 and v = 1000 * 50 / 100 = 500.
    const int64_t v = wrapAdd(lo, wrapMul(span, wrapSub(s, r0)) / e);
    // Results at or below zero become 0, and results above the output mask become the mask.
    if (v <= 0)
        return 0;
    if (static_cast<uint64_t>(v) > outMask)
        return outMask;
    return static_cast<uint64_t>(v) & outMask;
}

uint64_t correctDouble(uint64_t sRaw, uint64_t r0Raw, uint64_t r1Raw, uint64_t low, uint64_t high,
                       uint64_t guardFactor, bool guard, uint64_t outMask)
{
    const double s = static_cast<double>(sRaw);
    const double r0 = static_cast<double>(r0Raw);
    const double r1 = static_cast<double>(r1Raw);
    const double lo = static_cast<double>(low);
    const double e = r1 - r0;
    if (e <= 0 || (guard && static_cast<double>(guardFactor) * e < static_cast<double>(high - low)))
        return outMask;
    // Same mapping in double precision, used for the 64-bit output kind.
    const double v = lo + (static_cast<double>(high) - lo) * (s - r0) / e;
    if (v <= 0)
        return 0;
    if (v > static_cast<double>(outMask))
        return outMask;
    return CRV::saturateCast<uint64_t>(v) & outMask;
}

template <typename T>
constexpr bool isSmall = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;

// The contiguous single-channel form of the all-8-bit and all-16-bit integer kernels, the
// one the correction uses, runs through the vectorised loops when they are exact for it.
template <typename S, typename R0, typename R1, typename O>
bool tryFastRow(const void* src, const void* ref0, const void* ref1, void* out, const int64_t* srcIndex,
                const int64_t* ref0Index, const int64_t* ref1Index, uint64_t channels, const TCOMP_STRUCT& comp,
                uint64_t pixels, const uint64_t* low, const uint64_t* high, bool guard)
{
    // The fast path exists only when all four types are one 8- or 16-bit type; every other
    // combination compiles to the false branch.
    if constexpr (std::is_same_v<S, R0> && std::is_same_v<S, R1> && std::is_same_v<S, O> && isSmall<S>) {
        const auto plain = [](const TCOMP_PLANE& plane) {
            return plane.stride == static_cast<int64_t>(sizeof(S)) && plane.shift == 0;
        };
        // More than one channel, guard mode, a nonzero first index, a stride other than the sample
        // size, any shift or differing input masks fall back to the scalar loop.
        if (channels != 1 || guard || srcIndex[0] != 0 || ref0Index[0] != 0 || ref1Index[0] != 0 ||
            !plain(comp.src) || !plain(comp.ref0) || !plain(comp.ref1) || !plain(comp.out) ||
            comp.src.mask != comp.ref0.mask || comp.src.mask != comp.ref1.mask)
            return false;
        NucKernels::GoParams params;
        // makeGoParams can still decline the masks and limits, which also falls back to the scalar
        // loop.
        if (!NucKernels::makeGoParams(comp.src.mask, low[0], high[0], comp.out.mask, static_cast<S>(~S{0}), params))
            return false;
        const auto& kernels = NucKernels::kernels();
        if constexpr (std::is_same_v<S, uint8_t>)
            kernels.goRow8(static_cast<const S*>(src), static_cast<const S*>(ref0), static_cast<const S*>(ref1),
                           static_cast<S*>(out), pixels, params);
        else
            kernels.goRow16(static_cast<const S*>(src), static_cast<const S*>(ref0), static_cast<const S*>(ref1),
                            static_cast<S*>(out), pixels, params);
        return true;
    } else {
        (void)src, (void)ref0, (void)ref1, (void)out, (void)srcIndex, (void)ref0Index, (void)ref1Index;
        (void)channels, (void)comp, (void)pixels, (void)low, (void)high, (void)guard;
        return false;
    }
}

template <typename S, typename R0, typename R1, typename Acc, typename O>
void GO(const void* src, const void* ref0, const void* ref1, void* out, void* /*accumulator*/,
        const int64_t* srcIndex, const int64_t* ref0Index, const int64_t* ref1Index, uint64_t channels,
        const TCOMP_STRUCT* comp, uint64_t pixels, const uint64_t* low, const uint64_t* high,
        uint64_t guardFactor, bool guard)
{
    if (channels == 0 || pixels == 0)
        return;
    // Output kind 2 accumulates in double and never tries the fast row.
    constexpr bool isDouble = std::is_floating_point_v<Acc>;
    if constexpr (!isDouble) {
        if (tryFastRow<S, R0, R1, O>(src, ref0, ref1, out, srcIndex, ref0Index, ref1Index, channels, *comp, pixels,
                                     low, high, guard))
            return;
    }
    const auto* ps = static_cast<const uint8_t*>(src);
    const auto* p0 = static_cast<const uint8_t*>(ref0);
    const auto* p1 = static_cast<const uint8_t*>(ref1);
    auto* po = static_cast<uint8_t*>(out);
    for (uint64_t pixel = 0; pixel < pixels; ++pixel) {
        // Channels run from the last to the first; a negative source or first-reference index
        // skips the channel and leaves its output bytes unwritten.
        for (uint64_t j = channels; j-- > 0;) {
            if (srcIndex[j] < 0 || ref0Index[j] < 0)
                continue;
            const uint64_t s = maskAndShift(readSample<S>(ps, srcIndex[j]), comp->src);
            const uint64_t r0 = maskAndShift(readSample<R0>(p0, ref0Index[j]), comp->ref0);
            const uint64_t r1 = maskAndShift(readSample<R1>(p1, ref1Index[j]), comp->ref1);
            const uint64_t value = isDouble
                                       ? correctDouble(s, r0, r1, low[j], high[j], guardFactor, guard, comp->out.mask)
                                       : correctInteger(s, r0, r1, low[j], high[j], guardFactor, guard, comp->out.mask);
            const O stored = static_cast<O>(value);
            // Output channel j goes j * sizeof(O) bytes past the pixel's output pointer, not to a
            // position taken from the index arrays.
            std::memcpy(po + j * sizeof(O), &stored, sizeof(O));
        }
        // Each plane advances by its own byte stride per pixel, so the four planes may differ in
        // layout.
        ps += comp->src.stride;
        p0 += comp->ref0.stride;
        p1 += comp->ref1.stride;
        po += comp->out.stride;
    }
}

// Type code 0 gives 8-bit, 1 gives 16-bit and any other code 64-bit samples.
template <int Code>
using SampleType = std::conditional_t<Code == 0, uint8_t, std::conditional_t<Code == 1, uint16_t, uint64_t>>;

template <uint64_t Slot>
constexpr GOFunc entry()
{
    // Decodes the slot as base-4 digits; slot 69 = 1 + 4*1 + 16*0 + 64*1 gives a 16-bit source and
    // first reference, an 8-bit second reference and 16-bit output.
    constexpr int s = Slot % 4, r0 = Slot / 4 % 4, r1 = Slot / 16 % 4, kind = static_cast<int>(Slot / 64);
    // A digit of 3 for any sample type, or a 64-bit second reference with 16-bit output, has no
    // function.
    if constexpr (s == 3 || r0 == 3 || r1 == 3 || (kind == 1 && r1 == 2)) {
        return nullptr;
    } else if constexpr (kind == 0) {
        return &GO<SampleType<s>, SampleType<r0>, SampleType<r1>, int64_t, uint8_t>;
    } else if constexpr (kind == 1) {
        return &GO<SampleType<s>, SampleType<r0>, SampleType<r1>, int64_t, uint16_t>;
    } else {
        return &GO<SampleType<s>, SampleType<r0>, SampleType<r1>, double, uint64_t>;
    }
}

template <uint64_t... Slots>
constexpr std::array<GOFunc, sizeof...(Slots)> makeTable(std::integer_sequence<uint64_t, Slots...>)
{
    return {entry<Slots>()...};
}

}  // namespace

// Expands 0..191 into one entry<Slot>() call per slot, in slot order.
const std::array<GOFunc, kGOTableSize> g_pfGO = makeTable(std::make_integer_sequence<uint64_t, kGOTableSize>{});

// Out-of-range indices return null, and so do unbuilt slots, so callers must check the result.
GOFunc GetGOFunc(uint64_t index) { return index < kGOTableSize ? g_pfGO[index] : nullptr; }
