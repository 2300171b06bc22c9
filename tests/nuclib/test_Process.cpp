/*
 * Checks the gain-and-offset correction against a plain integer formula that serves as the test
 * oracle. A pixel's value s is mapped from its two reference readings r0 and r1 onto the targets
 * low and high, and the result is clamped to the format's largest value. The Frames helper holds
 * four frames of one shape and runs CalculateGOCorrection on them. Its check method compares every
 * output pixel with the oracle. Other tests drive each kernel build's row loops and the kernel
 * table from GetGOFunc directly. They also cover the refusals, the records they leave behind, and
 * whether the source and destination buffers may overlap.
 */
#include "GOTemplates64.h"
#include "KstNUC_Common.h"
#include "KstNUC_Process.h"
#include "NucKernels.h"
#include "RecordCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// The correction's formula as a plain loop: the oracle every fast path must match.
uint64_t reference(uint64_t s, uint64_t r0, uint64_t r1, uint64_t low, uint64_t high, uint64_t mask)
{
    // Bits above the format are dropped first, so a Mono12 sample of 0xF064 counts as 0x064, which
    // is 100.
    s &= mask;
    r0 &= mask;
    r1 &= mask;
    // The span is signed, so a bright reference that sits below or equal to the dark one takes the
    // early limit instead of dividing by zero or by a negative number.
    const int64_t e = static_cast<int64_t>(r1) - static_cast<int64_t>(r0);
    if (e <= 0)
        return mask;
    // C++ division truncates toward zero. With r0=100, r1=1100, low=200, high=2200 and s=600, the
    // result is 200 + 2000*500/1000 = 1200. The product stays within int64 even for targets near
    // 4e9 and 16-bit samples.
    const int64_t v = static_cast<int64_t>(low) +
                      ((static_cast<int64_t>(high) - static_cast<int64_t>(low)) *
                       (static_cast<int64_t>(s) - static_cast<int64_t>(r0))) /
                          e;
    // Results at or below zero become 0. For example, s=0 with the same references gives 200 +
    // 2000*(-100)/1000 = 0.
    if (v <= 0)
        return 0;
    if (static_cast<uint64_t>(v) > mask)
        return mask;
    return static_cast<uint64_t>(v) & mask;
}

// Four frames of the same size and format: the two references, the source and the destination.
struct Frames {
    OwnedFrame ref0, ref1, src, dst;
    Frames(uint32_t width, uint32_t height, uint32_t format)
        : ref0(width, height, format), ref1(width, height, format), src(width, height, format),
          dst(width, height, format)
    {
    }
    uint64_t sample(OwnedFrame& frame, size_t i) const
    {
        // Mono8 stores one byte per sample, and every other format shown stores a 16-bit word.
        return frame.frame.pixelFormat == KstNUCPixelFormatMono8 ? frame.bytes()[i] : frame.words()[i];
    }
    void set(OwnedFrame& frame, size_t i, uint64_t value)
    {
        // Values are cut to the sample's width, so a random 32-bit value ends up with only its low
        // 8 or 16 bits.
        if (frame.frame.pixelFormat == KstNUCPixelFormatMono8)
            frame.bytes()[i] = static_cast<uint8_t>(value);
        else
            frame.words()[i] = static_cast<uint16_t>(value);
    }
    KstNUCError run(uint32_t low, uint32_t high)
    {
        // low belongs with ref0 and high with ref1, in the order of the library's arguments.
        return CalculateGOCorrection(&ref0.frame, low, &ref1.frame, high, &src.frame, &dst.frame);
    }
    // Compares every output sample with the oracle.
    void check(uint32_t low, uint32_t high)
    {
        ASSERT_EQ(run(low, high), KstNUCErrorSuccess);
        // The mask comes from the source's format, because the destination takes the source's
        // format.
        const uint64_t mask = GetMaxPixelValue(src.frame.pixelFormat);
        const size_t n = size_t{src.frame.width} * src.frame.height;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t expected = reference(sample(src, i), sample(ref0, i), sample(ref1, i), low, high, mask);
            ASSERT_EQ(sample(dst, i), expected) << "pixel " << i << " s=" << sample(src, i) << " r0=" << sample(ref0, i)
                                               << " r1=" << sample(ref1, i) << " low=" << low << " high=" << high;
        }
    }
};

const uint32_t kFormats[] = {KstNUCPixelFormatMono8, KstNUCPixelFormatMono10, KstNUCPixelFormatMono12,
                             KstNUCPixelFormatMono14, KstNUCPixelFormatMono16};

}  // namespace

TEST(Correction, WorkedExamplesMono12)
{
    struct Case {
        uint16_t s;
        uint16_t expected;
    } cases[] = {{600, 1200}, {50, 100}, {0, 0}, {4095, 4095}, {0xF064, 200}};
    Frames frames(static_cast<uint32_t>(std::size(cases)), 1, KstNUCPixelFormatMono12);
    for (size_t i = 0; i < std::size(cases); ++i) {
        frames.ref0.words()[i] = 100;
        frames.ref1.words()[i] = 1100;
        frames.src.words()[i] = cases[i].s;
    }
    ASSERT_EQ(frames.run(200, 2200), KstNUCErrorSuccess);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(frames.dst.words()[i], cases[i].expected) << cases[i].s;

    // Equal or falling references give the format's largest value.
    frames.ref1.words()[0] = 100;
    // Pixel 0 now has a span of 0 and pixel 1 a span of -1. Both hit the e <= 0 branch.
    frames.ref1.words()[1] = 99;
    ASSERT_EQ(frames.run(200, 2200), KstNUCErrorSuccess);
    EXPECT_EQ(frames.dst.words()[0], 4095);
    EXPECT_EQ(frames.dst.words()[1], 4095);
}

TEST(Correction, TruncatesTowardZero)
{
    Frames frames(1, 1, KstNUCPixelFormatMono16);
    frames.ref0.words()[0] = 0;
    frames.ref1.words()[0] = 3;
    frames.src.words()[0] = 1;
    ASSERT_EQ(frames.run(0, 10), KstNUCErrorSuccess);
    // 10*1/3 is 3.33, which truncates to 3.
    EXPECT_EQ(frames.dst.words()[0], 3);
    ASSERT_EQ(frames.run(10, 0), KstNUCErrorSuccess);
    // 10 + (-10)/3 equals 10 - 3 = 7. Rounding down instead would give 6.
    EXPECT_EQ(frames.dst.words()[0], 7);
}

TEST(Correction, MatchesTheReferenceOnRandomFrames)
{
    std::mt19937 random(11);
    for (uint32_t format : kFormats) {
        const uint32_t max = GetMaxPixelValue(format);
        Frames frames(97, 13, format);
        const size_t n = 97 * 13;
        for (size_t i = 0; i < n; ++i) {
            // Mostly realistic dark/bright pairs, some reversed, unmasked bits above the format.
            const uint64_t dark = random() % (max / 4 + 1);
            const uint64_t bright = max / 2 + random() % (max / 2 + 1);
            // The conditional binds looser than |, so only the dark branch gets the extra high
            // bits.
            frames.set(frames.ref0, i, i % 7 == 0 ? bright : dark | (format == KstNUCPixelFormatMono8 ? 0 : random() & 0xF000));
            frames.set(frames.ref1, i, i % 7 == 0 ? dark : bright);
            // The source takes a full random value, so every bit pattern of the sample width
            // appears.
            frames.set(frames.src, i, random());
        }
        const std::pair<uint32_t, uint32_t> targets[] = {
            {max / 8, max - max / 8}, {0, max}, {max, 0}, {1000, 900}, {0, 0}, {max, max},
            {65535, 65535}, {0, 65535}, {65535, 1}, {70000, 200},  // beyond 16 bits: the generic path
            {0, 4000000000u}, {4000000000u, 3}};
        for (const auto& [low, high] : targets)
            frames.check(low, high);
    }
}

TEST(Correction, MatchesTheReferenceOnEdgeValues)
{
    for (uint32_t format : kFormats) {
        const uint64_t max = GetMaxPixelValue(format);
        // Six values per role give 6*6*6 = 216 pixels, one for each combination of source and
        // references.
        const std::vector<uint64_t> values{0, 1, 2, max / 2, max - 1, max};
        const size_t n = values.size() * values.size() * values.size();
        Frames frames(static_cast<uint32_t>(n), 1, format);
        size_t i = 0;
        for (uint64_t s : values)
            for (uint64_t r0 : values)
                for (uint64_t r1 : values) {
                    frames.set(frames.src, i, s);
                    frames.set(frames.ref0, i, r0);
                    frames.set(frames.ref1, i, r1);
                    ++i;
                }
        // The 25 pairs drawn from these targets include equal, reversed and zero-width target
        // spans.
        const std::vector<uint32_t> targets{0, 1, static_cast<uint32_t>(max / 2), static_cast<uint32_t>(max), 65535};
        for (uint32_t low : targets)
            for (uint32_t high : targets)
                frames.check(low, high);
    }
}

// The fast row loops of every instruction set against the oracle, with the full 16-bit
// range of samples, targets and limits, where the quotient estimate is most stressed.
TEST(Correction, EveryKernelBuildMatchesTheReference)
{
    int count = 0;
    // Each table entry is one compiled build of the row loops, and count receives how many there
    // are.
    const NucKernels::Table* const* tables = NucKernels::allTables(count);
    std::mt19937 random(5);
    // 4099 is odd, so any loop that works in blocks of a power of two also has a leftover tail to
    // finish.
    const size_t n = 4099;
    std::vector<uint16_t> s(n), r0(n), r1(n), out(n);
    std::vector<uint8_t> s8(n), r08(n), r18(n), out8(n);
    for (int round = 0; round < 40; ++round) {
        for (size_t i = 0; i < n; ++i) {
            s[i] = static_cast<uint16_t>(random());
            // Odd rounds keep the dark reference below 64. Even rounds draw it from the whole
            // 16-bit range.
            r0[i] = static_cast<uint16_t>(round % 2 ? random() % 64 : random());
            // Rounds not divisible by 3 give spans of 1 to 8, the narrowest divisors. The uint16
            // sum can wrap when r0 is near 65535, which turns that span negative.
            r1[i] = static_cast<uint16_t>(round % 3 ? r0[i] + 1 + random() % 8 : random());
            s8[i] = static_cast<uint8_t>(s[i]);
            r08[i] = static_cast<uint8_t>(r0[i]);
            r18[i] = static_cast<uint8_t>(r1[i]);
        }
        // Rounds 0 to 3 cover the four corner pairs (0,0), (65535,0), (0,65535) and (65535,65535).
        // Later rounds draw both targets at random.
        const uint32_t low = round < 4 ? (round % 2 ? 65535 : 0) : random() % 65536;
        const uint32_t high = round < 4 ? (round / 2 ? 65535 : 0) : random() % 65536;
        // The same samples are run once with a full 16-bit mask and once with a 12-bit mask, so
        // the high bits must be dropped inside the kernel.
        for (uint32_t mask : {0xFFFFu, 0x0FFFu}) {
            NucKernels::GoParams params{};
            ASSERT_TRUE(NucKernels::makeGoParams(mask, low, high, mask, 0xFFFF, params));
            NucKernels::GoParams params8{};
            // The 8-bit row uses the low byte of each sample and of each target, against the mask
            // 0xFF.
            ASSERT_TRUE(NucKernels::makeGoParams(0xFF, low % 256, high % 256, 0xFF, 0xFF, params8));
            for (int t = 0; t < count; ++t) {
                tables[t]->goRow16(s.data(), r0.data(), r1.data(), out.data(), n, params);
                tables[t]->goRow8(s8.data(), r08.data(), r18.data(), out8.data(), n, params8);
                for (size_t i = 0; i < n; ++i) {
                    // The raw samples go to the oracle, which masks them itself, just as the
                    // kernel must.
                    ASSERT_EQ(out[i], reference(s[i], r0[i], r1[i], low, high, mask))
                        << tables[t]->name << " s=" << s[i] << " r0=" << r0[i] << " r1=" << r1[i] << " low=" << low
                        << " high=" << high;
                    ASSERT_EQ(out8[i], reference(s8[i], r08[i], r18[i], low % 256, high % 256, 0xFF)) << tables[t]->name;
                }
            }
        }
    }
}

TEST(Correction, Refusals)
{
    RecordCapture capture;
    Frames frames(4, 3, KstNUCPixelFormatMono12);
    // Missing frame pointers are refused outright, before any record of sizes.
    EXPECT_EQ(CalculateGOCorrection(nullptr, 0, &frames.ref1.frame, 1, &frames.src.frame, &frames.dst.frame),
              KstNUCErrorBadParameter);
    EXPECT_EQ(CalculateGOCorrection(&frames.ref0.frame, 0, &frames.ref1.frame, 1, &frames.src.frame, nullptr),
              KstNUCErrorBadParameter);

    // Each refusal starts from a fresh, valid set of frames with a single change. The
    // destination's width of 99 acts as a marker: any write to the destination's header would
    // overwrite it.
    const auto expectRefusal = [&](KstNUCError expected, auto change) {
        Frames f(4, 3, KstNUCPixelFormatMono12);
        f.dst.frame.width = 99;
        change(f);
        EXPECT_EQ(f.run(0, 100), expected);
        EXPECT_EQ(f.dst.frame.width, 99u);  // a refusal leaves the destination untouched
    };
    expectRefusal(KstNUCErrorBadParameter, [](Frames& f) { f.dst.frame.imageData = nullptr; });
    // A source without data gives NoData, while a destination without data gives BadParameter.
    expectRefusal(KstNUCErrorNoData, [](Frames& f) { f.src.frame.imageData = nullptr; });
    expectRefusal(KstNUCErrorNotSupported, [](Frames& f) { f.ref1.frame.pixelFormat = KstNUCPixelFormatMono14; });
    expectRefusal(KstNUCErrorNotSupported, [](Frames& f) { f.src.frame.pixelFormat = 0x01100099; });
    expectRefusal(KstNUCErrorWrongSize, [](Frames& f) {
        // Four by three becomes three by four. The buffer size still matches, so only the shape
        // check can catch it.
        std::swap(f.ref0.frame.width, f.ref0.frame.height);  // same pixel count, other shape
    });
    expectRefusal(KstNUCErrorWrongSize, [](Frames& f) { f.dst.frame.bufferSize -= 1; });
    // Two bytes is one Mono12 sample short.
    expectRefusal(KstNUCErrorWrongSize, [](Frames& f) { f.ref1.frame.bufferSize -= 2; });
    expectRefusal(KstNUCErrorWrongSize, [](Frames& f) { f.src.frame.bufferSize = 0; });
    // 65536 * 65537 is 4295032832. Wrapped to 32 bits, that would be 65536.
    expectRefusal(KstNUCErrorWrongSize, [](Frames& f) {
        for (OwnedFrame* frame : {&f.ref0, &f.ref1, &f.src})
            frame->frame.width = 0x10000, frame->frame.height = 0x10001;
    });
    // The logged size must be the full 64-bit product, which shows the size check is not fooled by
    // a wrap.
    EXPECT_EQ(capture.of("CalculateGOCorrection").back().field("srcImgSize"),
              std::to_string(uint64_t{0x10000} * 0x10001));  // not wrapped to 32 bits

    // The destination's own format does not matter; it takes the source's.
    Frames f(4, 3, KstNUCPixelFormatMono12);
    f.dst.frame.pixelFormat = KstNUCPixelFormatMono16;
    f.dst.frame.averageCount = 5;
    EXPECT_EQ(f.run(0, 100), KstNUCErrorSuccess);
    EXPECT_EQ(f.dst.frame.pixelFormat, static_cast<uint32_t>(KstNUCPixelFormatMono12));
    // averageCount is reset to 0 on output, whatever the destination held before.
    EXPECT_EQ(f.dst.frame.averageCount, 0);
}

TEST(GOTable, FilledSlots)
{
    std::set<uint64_t> filled;
    // Each of the four fields of a slot takes a value from 0 to 2. The fields sit at weights 1, 4,
    // 16 and 64.
    for (uint64_t kind = 0; kind < 3; ++kind)
        for (uint64_t r1 = 0; r1 < 3; ++r1)
            for (uint64_t r0 = 0; r0 < 3; ++r0)
                for (uint64_t s = 0; s < 3; ++s)
                    if (!(kind == 1 && r1 == 2))
                        filled.insert(s + 4 * r0 + 16 * r1 + 64 * kind);
    // That is 3^4 = 81 combinations, minus the 9 with kind 1 and r1 field 2.
    EXPECT_EQ(filled.size(), 72u);
    for (uint64_t slot = 0; slot < 192; ++slot)
        EXPECT_EQ(GetGOFunc(slot) != nullptr, filled.count(slot) == 1) << slot;
    // 191 sets every field to 3, a value no filled slot uses. 192 and above lie past the table.
    EXPECT_EQ(GetGOFunc(191), nullptr);
    EXPECT_EQ(GetGOFunc(192), nullptr);
    EXPECT_EQ(GetGOFunc(~uint64_t{0}), nullptr);
}

TEST(GOTable, GenericKernelChannelsGuardAndDoubles)
{
    const uint64_t pixels = 2;
    // Channel 1 has source index -1, so its output samples keep their old values 2 and 5.
    const int64_t srcIndex[] = {0, -1, 2};
    const int64_t refIndex[] = {0, 0, 2};
    const uint64_t low[] = {200, 200, 0};
    const uint64_t high[] = {2200, 2200, 100};
    // Interleaved 16-bit planes with three samples per pixel; channel 1 has no source.
    const uint16_t src[] = {600, 0, 3, 50, 0, 7};
    const uint16_t ref0[] = {100, 0, 0, 100, 0, 0};
    const uint16_t ref1[] = {1100, 0, 10, 1100, 0, 10};
    uint16_t out[] = {1, 2, 3, 4, 5, 6};
    const TCOMP_PLANE plane{6, 0, 4095};
    const TCOMP_STRUCT comp{plane, plane, plane, plane};
    // Slot 85 is 1 + 4 + 16 + 64, the slot used here with 16-bit sources, references and output.
    // Channel 2 gives 0 + 100*3/10 = 30 for pixel 0 and 100*7/10 = 70 for pixel 1.
    GetGOFunc(85)(src, ref0, ref1, out, nullptr, srcIndex, refIndex, refIndex, 3, &comp, pixels, low, high, 0, false);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 6), (std::vector<uint16_t>{1200, 2, 30, 100, 5, 70}));

    // The guard gives the limit where the references are too close for the target span.
    uint16_t guarded[6] = {};
    // A guard argument of 1 sends both computed channels to 4095, while 300 below leaves 1200 and
    // 30. Only the guard argument differs between the two calls.
    GetGOFunc(85)(src, ref0, ref1, guarded, nullptr, srcIndex, refIndex, refIndex, 3, &comp, pixels, low, high, 1, true);
    EXPECT_EQ(guarded[0], 4095);
    EXPECT_EQ(guarded[2], 4095);
    GetGOFunc(85)(src, ref0, ref1, guarded, nullptr, srcIndex, refIndex, refIndex, 3, &comp, pixels, low, high, 300, true);
    EXPECT_EQ(guarded[0], 1200);
    EXPECT_EQ(guarded[2], 30);
    // Nothing happens without channels or pixels.
    uint16_t untouched[6] = {9, 9, 9, 9, 9, 9};
    // A channel count of 0 here and a pixel count of 0 on the next line must both leave the output
    // alone.
    GetGOFunc(85)(src, ref0, ref1, untouched, nullptr, srcIndex, refIndex, refIndex, 0, &comp, pixels, low, high, 0, false);
    GetGOFunc(85)(src, ref0, ref1, untouched, nullptr, srcIndex, refIndex, refIndex, 3, &comp, 0, low, high, 0, false);
    EXPECT_EQ(untouched[0], 9);

    // 64-bit output in double precision; a shifted 8-bit source.
    const uint8_t s8[] = {0xF0};
    const uint16_t r0[] = {2}, r1[] = {12};
    uint64_t out64[] = {0};
    const int64_t zero[] = {0};
    const uint64_t lo[] = {0}, hi[] = {1000};
    const TCOMP_STRUCT mixed{{1, 4, 0xFF}, {2, 0, 0xFFFF}, {2, 0, 0xFFFF}, {8, 0, 0xFFFFFFFF}};
    // This is slot 148: an 8-bit source (field 0) with 16-bit references (field 1) and output kind
    // 2.
    GetGOFunc(0 + 4 * 1 + 16 * 1 + 64 * 2)(s8, r0, r1, out64, nullptr, zero, zero, zero, 1, &mixed, 1, lo, hi, 0, false);
    EXPECT_EQ(out64[0], 1300u);  // (15 - 2) * 1000 / 10
}

// The row loops promise the compiler that the output is written through no input: an output
// shifted against an input would come out different from the per-pixel formula.
TEST(Correction, DestinationOverlappingASourceInPartIsRefused)
{
    RecordCapture capture;
    for (const uint32_t format : {KstNUCPixelFormatMono8, KstNUCPixelFormatMono16}) {
        SCOPED_TRACE(format);
        Frames f(64, 4, format);
        // Twice the height, so an input at the start and an output shifted by up to a whole frame
        // both fit.
        OwnedFrame shared(64, 8, format);  // room for an input and an output shifted against it
        const uint32_t bytes = f.src.frame.bufferSize;
        // The shifts are a single byte, two bytes (one 16-bit sample), and bytes - 1, which
        // overlaps by only the last byte.
        for (const uint32_t shift : {1u, 2u, bytes - 1}) {
            // Each input in turn shares the buffer with the shifted destination, because aliasing
            // any one of them breaks the row loops.
            for (KstNUCFrame* input : {&f.src.frame, &f.ref0.frame, &f.ref1.frame}) {
                // The input's header is saved, so the next input is tested with this one restored
                // to its own storage.
                KstNUCFrame saved = *input;
                input->imageData = shared.bytes();
                f.dst.frame.imageData = shared.bytes() + shift;
                EXPECT_EQ(f.run(10, 200), KstNUCErrorBadParameter) << shift;
                // The refusal is logged at Error level with the error's name.
                EXPECT_EQ(capture.records.back().field("Error"), "KstNUCErrorBadParameter");
                EXPECT_EQ(capture.records.back().level, Log::Level::Error);
                *input = saved;
            }
        }
        // Touching but not overlapping, and exactly in place, are corrected.
        f.src.frame.imageData = shared.bytes();
        // The destination starts exactly where the source's last byte ends.
        f.dst.frame.imageData = shared.bytes() + bytes;
        EXPECT_EQ(f.run(10, 200), KstNUCErrorSuccess);
        // The frames are pointed back at their own storage before the next format reuses them.
        f.dst.frame.imageData = f.dst.storage.data();
        f.src.frame.imageData = f.src.storage.data();
    }
}

TEST(Correction, ExactlyInPlaceMatchesTheReference)
{
    std::mt19937 random(7);
    for (const uint32_t format : kFormats) {
        SCOPED_TRACE(format);
        Frames f(37, 5, format);
        const uint64_t mask = GetMaxPixelValue(format);
        const size_t n = size_t{37} * 5;
        std::vector<uint64_t> expected(n);
        for (size_t i = 0; i < n; ++i) {
            // The dark reference stays below mask/2 and the bright one lies 1 to mask/2 above it.
            // The span is therefore always positive and within the mask.
            const uint64_t r0 = random() % (mask / 2);
            f.set(f.ref0, i, r0);
            f.set(f.ref1, i, r0 + 1 + random() % (mask / 2));
            f.set(f.src, i, random() & mask);
            // The expected values are computed before the call, because the call overwrites the
            // source.
            expected[i] = reference(f.sample(f.src, i), f.sample(f.ref0, i), f.sample(f.ref1, i), 20, mask / 3, mask);
        }
        // The source is passed again as the destination: the exact overlap that the previous test
        // accepts alongside touching buffers.
        ASSERT_EQ(CalculateGOCorrection(&f.ref0.frame, 20, &f.ref1.frame, static_cast<uint32_t>(mask / 3), &f.src.frame,
                                        &f.src.frame),
                  KstNUCErrorSuccess);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(f.sample(f.src, i), expected[i]) << i;
    }
}
