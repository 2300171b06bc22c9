/*
 * Checks the running average, the frame mean and the per-instruction-set kernels against plain
 * integer arithmetic, image by image and pixel by pixel. OwnedFrame supplies test-owned buffers
 * whose averageCount starts at 0, which makes the first AddImage start a new average. Later calls
 * continue that average until the count wraps after 256 images. RecordCapture collects the log
 * records of calls made while it exists, so refusals can be checked by their text, level and
 * fields.
 */
#include "KstNUC_AddImage.h"
#include "KstNUC_CalculateAverage.h"
#include "NucKernels.h"
#include "RecordCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

TEST(RunningAverage, Mono8WorkedExample)
{
    OwnedFrame avg(3, 1, KstNUCPixelFormatMono8);
    const uint8_t first[] = {10, 20, 30};
    const uint8_t second[] = {11, 21, 31};
    ASSERT_EQ(AddImage(3, 1, KstNUCPixelFormatMono8, first, &avg.frame), KstNUCErrorSuccess);
    EXPECT_EQ(std::vector<uint8_t>(avg.bytes(), avg.bytes() + 3), (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_EQ(avg.frame.averageCount, 1);
    // The sums 21, 41 and 61 over two images truncate to 10, 20 and 30, so the second image leaves
    // the average unchanged.
    ASSERT_EQ(AddImage(3, 1, KstNUCPixelFormatMono8, second, &avg.frame), KstNUCErrorSuccess);
    EXPECT_EQ(std::vector<uint8_t>(avg.bytes(), avg.bytes() + 3), (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_EQ(avg.frame.averageCount, 2);
}

TEST(RunningAverage, MasksSamplesToTheFormat)
{
    OwnedFrame avg(2, 1, KstNUCPixelFormatMono12);
    // Mono12 keeps the low 12 bits: 0xF064 becomes 0x064, and 0x0FFF, the largest sample, stays as
    // it is.
    const uint16_t image[] = {0xF064, 0x0FFF};
    ASSERT_EQ(AddImage(2, 1, KstNUCPixelFormatMono12, image, &avg.frame), KstNUCErrorSuccess);
    EXPECT_EQ(avg.words()[0], 0x064);
    EXPECT_EQ(avg.words()[1], 0xFFF);
}

// Every image of a long series against a plain integer mean, across the 256-image wrap.
TEST(RunningAverage, MatchesTheExactMeanOverTwoHundredFiftySevenImages)
{
    const uint32_t width = 37, height = 3, n = width * height;
    OwnedFrame avg(width, height, KstNUCPixelFormatMono16);
    std::mt19937 random(7);
    std::vector<uint64_t> sums(n, 0);
    std::vector<uint16_t> image(n);
    for (uint32_t k = 1; k <= 257; ++k) {
        for (uint32_t i = 0; i < n; ++i)
            image[i] = static_cast<uint16_t>(i % 5 == 0 ? 65535 : random());
        ASSERT_EQ(AddImage(width, height, KstNUCPixelFormatMono16, image.data(), &avg.frame), KstNUCErrorSuccess);
        // After 256 images averageCount wraps to 0, so image 257 starts a new average: the
        // expected sums restart and the divisor is 1.
        const uint32_t count = k <= 256 ? k : 1;
        if (k == 257)
            std::fill(sums.begin(), sums.end(), 0);
        for (uint32_t i = 0; i < n; ++i) {
            sums[i] += image[i];
            ASSERT_EQ(avg.words()[i], sums[i] / count) << "image " << k << " pixel " << i;
        }
        EXPECT_EQ(avg.frame.averageCount, k % 256) << k;
    }
}

// The frame only says whether to start anew: another frame whose averageCount is not 0
// continues the average past 256 images, where the sums outgrow 2^24, still exactly.
TEST(RunningAverage, ContinuesPastTwoHundredFiftySixImagesThroughAnotherFrame)
{
    const uint32_t n = 4;
    OwnedFrame first(n, 1, KstNUCPixelFormatMono16), other(n, 1, KstNUCPixelFormatMono16);
    // A nonzero averageCount makes AddImage continue. This frame's pixels never held images 1 to
    // 256, so the exact means it shows from image 257 on must come from sums kept outside the
    // frame. Pixel 0 at image 257 sums to 16,842,495, which is above 2^24.
    other.frame.averageCount = 1;
    std::vector<uint16_t> image{65535, 65534, 40000, 0};
    std::vector<uint64_t> sums(n, 0);
    for (uint32_t k = 1; k <= 300; ++k) {
        OwnedFrame& target = k <= 256 ? first : other;
        // Pixel 3 is 65535 on every third image and 2 otherwise, so its mean changes at each step.
        image[3] = static_cast<uint16_t>(k % 3 == 0 ? 65535 : 2);
        ASSERT_EQ(AddImage(n, 1, KstNUCPixelFormatMono16, image.data(), &target.frame), KstNUCErrorSuccess);
        for (uint32_t i = 0; i < n; ++i) {
            sums[i] += image[i];
            ASSERT_EQ(target.words()[i], sums[i] / k) << "image " << k << " pixel " << i;
        }
    }
    // The first frame's count wrapped to 0 at image 256; the other frame ended at 300 % 256 = 44.
    EXPECT_EQ(first.frame.averageCount, 0);
    EXPECT_EQ(other.frame.averageCount, 300 % 256);
}

TEST(RunningAverage, SizeChecks)
{
    OwnedFrame avg(4, 2, KstNUCPixelFormatMono16);
    std::vector<uint16_t> image(64, 1);
    ASSERT_EQ(AddImage(4, 2, KstNUCPixelFormatMono16, image.data(), &avg.frame), KstNUCErrorSuccess);

    RecordCapture capture;
    OwnedFrame other(2, 2, KstNUCPixelFormatMono16);
    // A count of 1 means continuing the 4x2 average started above, so a 2x2 image is refused and
    // the count stays at 1.
    other.frame.averageCount = 1;
    EXPECT_EQ(AddImage(2, 2, KstNUCPixelFormatMono16, image.data(), &other.frame), KstNUCErrorWrongSize);
    EXPECT_EQ(capture.of("AddImage").back().text, "failed. Cannot add images of different size.");
    EXPECT_EQ(other.frame.averageCount, 1);

    // A buffer that does not fit the image is refused before anything is written, also when
    // width times height does not fit in 32 bits.
    OwnedFrame small(4, 2, KstNUCPixelFormatMono16);
    // A 4x2 Mono16 image needs 16 bytes, one more than this buffer claims.
    small.frame.bufferSize = 15;
    EXPECT_EQ(AddImage(4, 2, KstNUCPixelFormatMono16, image.data(), &small.frame), KstNUCErrorWrongSize);
    EXPECT_EQ(small.frame.averageCount, 0);
    small.frame.bufferSize = 0;
    // 0x10000 x 0x10000 is 2^32, which is 0 when taken in 32 bits, the same as this bufferSize;
    // the call is still refused.
    EXPECT_EQ(AddImage(0x10000, 0x10000, KstNUCPixelFormatMono16, image.data(), &small.frame), KstNUCErrorWrongSize);

    // Starting anew accepts any size.
    OwnedFrame fresh(2, 2, KstNUCPixelFormatMono16);
    // A count of 0 starts anew, so no earlier size is compared.
    EXPECT_EQ(AddImage(2, 2, KstNUCPixelFormatMono16, image.data(), &fresh.frame), KstNUCErrorSuccess);
}

TEST(RunningAverage, ArgumentChecks)
{
    OwnedFrame avg(2, 2, KstNUCPixelFormatMono8);
    const uint8_t image[4] = {};
    // A null image or frame gives BadParameter, an unknown format gives NotSupported, and a zero
    // width gives NoData.
    EXPECT_EQ(AddImage(2, 2, KstNUCPixelFormatMono8, nullptr, &avg.frame), KstNUCErrorBadParameter);
    EXPECT_EQ(AddImage(2, 2, KstNUCPixelFormatMono8, image, nullptr), KstNUCErrorBadParameter);
    EXPECT_EQ(AddImage(2, 2, 0x01100099, image, &avg.frame), KstNUCErrorNotSupported);
    EXPECT_EQ(AddImage(0, 2, KstNUCPixelFormatMono8, image, &avg.frame), KstNUCErrorNoData);
}

// The frame form of adding an image knows the source's size: a short source is refused with
// an entry record and an Error record, like every other refusal, and the average is untouched.
TEST(RunningAverage, ShortSourceIsRefusedWithItsRecords)
{
    OwnedFrame avg(2, 2, KstNUCPixelFormatMono16);
    avg.frame.averageCount = 3;
    const uint16_t image[4] = {1, 2, 3, 4};
    RecordCapture capture;
    // The source's 7 bytes fall one short of 2x2 Mono16. The same call with 8 bytes, after the
    // count is reset, succeeds.
    EXPECT_EQ(KstNUC::addImage(2, 2, KstNUCPixelFormatMono16, image, 7, &avg.frame), KstNUCErrorWrongSize);
    const auto records = capture.of("AddImage");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "called");
    // The Error record carries the component, the error name and the short bufferSize as fields.
    EXPECT_EQ(records[1].level, Log::Level::Error);
    EXPECT_EQ(records[1].component, "AddImg");
    EXPECT_EQ(records[1].field("Error"), "KstNUCErrorWrongSize");
    EXPECT_EQ(records[1].field("srcImage->bufferSize"), "7");
    EXPECT_EQ(records[1].text, "failed");
    EXPECT_EQ(avg.frame.averageCount, 3);

    avg.frame.averageCount = 0;  // a new average
    EXPECT_EQ(KstNUC::addImage(2, 2, KstNUCPixelFormatMono16, image, 8, &avg.frame), KstNUCErrorSuccess);
}

TEST(IdealValue, Table)
{
    // Means truncate: {1, 2} gives 1. {65535, 65534} gives 65534, whose sum 131069 does not fit in
    // 16 bits. Mono12 samples are not masked: (0xF000 + 0x10) / 2 = 0x7808.
    struct Case {
        uint32_t format;
        std::vector<uint16_t> samples;
        uint32_t expected;
    } cases[] = {
        {KstNUCPixelFormatMono8, {1, 2}, 1},
        {KstNUCPixelFormatMono16, {65535, 65534}, 65534},
        {KstNUCPixelFormatMono12, {0xF000, 0x0010}, (0xF000 + 0x10) / 2},  // not masked
        {KstNUCPixelFormatMono16, {7}, 7},
    };
    for (const Case& c : cases) {
        OwnedFrame frame(static_cast<uint32_t>(c.samples.size()), 1, c.format);
        for (size_t i = 0; i < c.samples.size(); ++i) {
            if (c.format == KstNUCPixelFormatMono8)
                frame.bytes()[i] = static_cast<uint8_t>(c.samples[i]);
            else
                frame.words()[i] = c.samples[i];
        }
        // The value 12345 shows whether the call wrote a result.
        uint32_t average = 12345;
        ASSERT_EQ(CalculateFrameAverage(&frame.frame, &average), KstNUCErrorSuccess);
        EXPECT_EQ(average, c.expected);
    }
}

TEST(IdealValue, Refusals)
{
    RecordCapture capture;
    uint32_t average = 0;
    OwnedFrame frame(2, 2, KstNUCPixelFormatMono16);
    EXPECT_EQ(CalculateFrameAverage(nullptr, &average), KstNUCErrorBadParameter);
    EXPECT_EQ(CalculateFrameAverage(&frame.frame, nullptr), KstNUCErrorBadParameter);
    frame.frame.pixelFormat = 0x01100099;
    EXPECT_EQ(CalculateFrameAverage(&frame.frame, &average), KstNUCErrorNotSupported);
    // The refusal's record names the unsupported format in decimal.
    EXPECT_EQ(capture.of("CalculateFrameAverage").back().field("PixelFormat"), std::to_string(0x01100099));
    frame.frame.pixelFormat = KstNUCPixelFormatMono16;
    frame.frame.height = 0;
    EXPECT_EQ(CalculateFrameAverage(&frame.frame, &average), KstNUCErrorNoData);
    // Three rows of 2 Mono16 pixels need 12 bytes, more than the 8 this buffer has.
    frame.frame.height = 3;
    EXPECT_EQ(CalculateFrameAverage(&frame.frame, &average), KstNUCErrorWrongSize);
}

// Every kernel build this processor runs gives the plain loop's sums and means.
TEST(Kernels, AllInstructionSetsAgree)
{
    int count = 0;
    const NucKernels::Table* const* tables = NucKernels::allTables(count);
    std::mt19937 random(3);
    // 1001 is not a multiple of 2, 4, 8 or 16, so kernels that work in blocks must also handle a
    // leftover tail.
    const uint64_t n = 1001;
    std::vector<uint16_t> words(n);
    std::vector<uint8_t> bytes(n);
    for (uint64_t i = 0; i < n; ++i) {
        words[i] = static_cast<uint16_t>(random());
        bytes[i] = static_cast<uint8_t>(random());
    }
    uint64_t wordSum = 0, byteSum = 0;
    for (uint64_t i = 0; i < n; ++i) {
        wordSum += words[i];
        byteSum += bytes[i];
    }
    for (int t = 0; t < count; ++t) {
        const NucKernels::Table& table = *tables[t];
        EXPECT_EQ(table.sum16(words.data(), n), wordSum) << table.name;
        EXPECT_EQ(table.sum8(bytes.data(), n), byteSum) << table.name;
        for (uint32_t counter : {1u, 2u, 3u, 7u, 255u, 256u}) {
            std::vector<uint32_t> sums(n), expectedSums(n);
            for (uint64_t i = 0; i < n; ++i)
                sums[i] = expectedSums[i] = static_cast<uint32_t>(random() % (65535u * (counter - 1) + 1));
            std::vector<uint16_t> avg(n);
            // Samples are masked with 0x0FFF before they are added, as the expected sums show.
            table.accumulate16(words.data(), 0x0FFF, sums.data(), avg.data(), n, counter);
            for (uint64_t i = 0; i < n; ++i) {
                expectedSums[i] += words[i] & 0x0FFF;
                ASSERT_EQ(sums[i], expectedSums[i]);
                ASSERT_EQ(avg[i], expectedSums[i] / counter) << table.name << " counter " << counter;
            }
            for (uint64_t i = 0; i < n; ++i)
                sums[i] = expectedSums[i] = static_cast<uint32_t>(random() % (255u * (counter - 1) + 1));
            std::vector<uint8_t> avg8(n);
            // The 8-bit form takes no mask.
            table.accumulate8(bytes.data(), sums.data(), avg8.data(), n, counter);
            for (uint64_t i = 0; i < n; ++i) {
                expectedSums[i] += bytes[i];
                ASSERT_EQ(sums[i], expectedSums[i]);
                ASSERT_EQ(avg8[i], expectedSums[i] / counter) << table.name << " counter " << counter;
            }
        }
    }
}
