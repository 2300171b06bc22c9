/*
 * Checks LocalMean and DefectPixelParams::localThreshold against slow reference versions written
 * straight from their definitions, comparing every output byte. naiveLocalMean averages a clipped
 * 20-pixel window along each row, truncates, then averages those row means the same way down each
 * column. naiveMask marks a pixel when it lies strictly outside the local mean plus or minus a
 * threshold that is either absolute or a truncated percentage of that mean. Seeded generators make
 * every image reproducible across the sweeps of sizes, fills and thresholds.
 */
#include "defectpixelparams.h"
#include "localmean.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

QImage gray8(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(0);
    return image;
}

QImage uniform(int w, int h, int value)
{
    QImage image = gray8(w, h);
    image.fill(uint(value));
    return image;
}

void setPixel(QImage& image, int x, int y, int value)
{
    // scanLine addresses the row by its stride, so the padding bytes at the end of odd-width rows
    // are never written.
    image.scanLine(y)[x] = uchar(value);
}

// The local mean straight from its definition: a clipped box of 20 per pass, each truncated.
std::vector<int> naiveLocalMean(const QImage& image)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<int> rows(size_t(w) * h);
    std::vector<int> local(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            int n = 0;
            // The window runs from x-9 to x+10 and is cut at the image edges, with n counting only
            // the pixels present; at x=0 on a 64-wide row it spans 0..10, so n is 11.
            for (int j = std::max(0, x - 9); j <= std::min(w - 1, x + 10); ++j, ++n)
                sum += image.constScanLine(y)[j];
            // Truncating here, before the column pass, is part of the definition: the columns
            // average already truncated row means, which can differ from one truncation of the
            // full box.
            rows[size_t(y) * w + x] = sum / n;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            int n = 0;
            for (int j = std::max(0, y - 9); j <= std::min(h - 1, y + 10); ++j, ++n)
                sum += rows[size_t(j) * w + x];
            local[size_t(y) * w + x] = sum / n;
        }
    return local;
}

std::vector<uint8_t> naiveMask(const QImage& image, bool absolute, int64_t absThreshold,
                               int relPercent)
{
    const std::vector<int> local = naiveLocalMean(image);
    std::vector<uint8_t> mask(local.size());
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t l = local[size_t(y) * w + x];
            // The double product is truncated toward zero by the cast. A negative percent gives a
            // negative t, so the bounds cross and every pixel is marked; with t of 0, every pixel
            // that differs from its mean is marked.
            const int64_t t = absolute ? absThreshold
                                       : int64_t(double(relPercent) * 0.01 * double(l));
            const int64_t m = image.constScanLine(y)[x];
            // Comparisons are strict: a pixel exactly at l-t or l+t is not a defect.
            mask[size_t(y) * w + x] = (m < l - t || m > l + t) ? 255 : 0;
        }
    return mask;
}

enum class Fill { Random, Saturated, Spikes, Ramp };

// Saturated gives only 254 and 255; Spikes keeps most pixels in 120..124 with about one in 37
// random; Ramp ignores the seed.
QImage filled(int w, int h, Fill fill, unsigned seed)
{
    std::mt19937 rng(seed);
    QImage image = gray8(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 0;
            switch (fill) {
            case Fill::Random: v = int(rng() % 256); break;
            case Fill::Saturated: v = 255 - int(rng() % 2); break;
            // A spike pixel draws twice from the generator, so the whole sequence depends on the
            // scan order.
            case Fill::Spikes: v = rng() % 37 == 0 ? int(rng() % 256) : 120 + int(rng() % 5); break;
            case Fill::Ramp: v = (3 * x + 5 * y) % 256; break;
            }
            setPixel(image, x, y, v);
        }
    return image;
}

struct Size
{
    int w;
    int h;
};

// Odd widths leave padding at the end of every 8-bit row; narrow and short images have no
// full box; 5120 is the widest simulated sensor.
const Size kSizes[] = {{1, 1},  {1, 9},  {9, 1},  {3, 40},  {19, 19}, {20, 20}, {21, 22},
                       {37, 29}, {64, 41}, {101, 3}, {5120, 2}, {2, 300}};
const Fill kFills[] = {Fill::Random, Fill::Saturated, Fill::Spikes, Fill::Ramp};

// Every row LocalMean gives equals the naive local mean, and then it gives no more.
void expectNaiveLocalMean(const QImage& image)
{
    const int w = image.width();
    const std::vector<int> expected = naiveLocalMean(image);
    LocalMean local;
    // start must succeed before nextRow; rows then come one per image row from the top.
    ASSERT_TRUE(local.start(image));
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* row = local.nextRow();
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(row[x], expected[size_t(y) * w + x]) << "at " << x << "," << y;
    }
    // After the last row nextRow gives nullptr.
    EXPECT_EQ(local.nextRow(), nullptr);
}

} // namespace

TEST(LocalMean, EqualsTheNaiveBoxMeanBitForBit)
{
    // The seed rises with each size and fill, so no two combinations share an image.
    unsigned seed = 1;
    for (const Size& s : kSizes)
        for (Fill fill : kFills) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " fill " << int(fill));
            expectNaiveLocalMean(filled(s.w, s.h, fill, seed++));
        }
}

// From 20 pixels on a row has whole boxes, and from 28 on the box moves eight at a time: the
// widths in between take the first whole boxes only.
TEST(LocalMean, RowsWithFewWholeBoxesEqualTheNaiveBoxMean)
{
    unsigned seed = 100;
    for (int w = 20; w <= 28; ++w)
        for (int h : {1, 21, 30})
            for (Fill fill : kFills) {
                SCOPED_TRACE(testing::Message() << w << "x" << h << " fill " << int(fill));
                expectNaiveLocalMean(filled(w, h, fill, seed++));
            }
}

TEST(LocalMean, RefusesImagesItCannotRead)
{
    LocalMean local;
    // Both a null image and a 32-bit format are refused, and nextRow then has no row to give.
    EXPECT_FALSE(local.start(QImage()));
    EXPECT_FALSE(local.start(QImage(4, 4, QImage::Format_RGB32)));
    EXPECT_EQ(local.nextRow(), nullptr);
}

TEST(LocalThreshold, MaskEqualsTheNaiveThresholdBitForBit)
{
    struct Threshold
    {
        bool absolute;
        uint32_t abs;
        int rel;
    };
    // 4000000000 lies beyond the int range but fits the int64_t arithmetic of naiveMask; it
    // exceeds any 8-bit difference, so nothing is marked. The relative percents reach below 0 and
    // above 100.
    const Threshold thresholds[] = {{true, 0, 0},   {true, 16, 0},   {true, 255, 0},
                                    {true, 4000000000u, 0},          {false, 0, 0},
                                    {false, 0, 12}, {false, 0, 29},  {false, 0, 100},
                                    {false, 0, 250}, {false, 0, -7}, {false, 0, -300}};
    unsigned seed = 100;
    for (const Size& s : kSizes)
        for (Fill fill : kFills) {
            const QImage image = filled(s.w, s.h, fill, seed++);
            for (const Threshold& t : thresholds) {
                DefectPixelParams params;
                params.absThreshold = t.abs;
                params.relThresholdPercent = t.rel;
                ASSERT_TRUE(params.localThreshold(image, t.absolute));
                ASSERT_EQ(params.maskWidth(), uint32_t(s.w));
                ASSERT_EQ(params.maskHeight(), uint32_t(s.h));
                const std::vector<uint8_t> expected = naiveMask(image, t.absolute, t.abs, t.rel);
                // The mask is read as w*h bytes, one per pixel in row order.
                const std::vector<uint8_t> got(params.mask(), params.mask() + expected.size());
                ASSERT_EQ(got, expected) << s.w << "x" << s.h << " fill " << int(fill)
                                         << (t.absolute ? " abs " : " rel ")
                                         << (t.absolute ? int64_t(t.abs) : t.rel);
            }
        }
}

TEST(LocalThreshold, EveryRelativePercentMatchesTheDoubleArithmetic)
{
    // Local means over the whole 8-bit range with pixels near and far from them.
    QImage ramp = gray8(200, 60);
    std::mt19937 rng(5);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            setPixel(ramp, x, y, std::clamp(int(x * 255 / 199) + int(rng() % 81) - 40, 0, 255));
    // Sweeping each percent from -3 to 260 checks the truncation of the double product at every
    // value, including the crossed bounds of negative ones.
    for (int percent = -3; percent <= 260; ++percent) {
        DefectPixelParams params;
        params.relThresholdPercent = percent;
        ASSERT_TRUE(params.localThreshold(ramp, false));
        const std::vector<uint8_t> expected = naiveMask(ramp, false, 0, percent);
        const std::vector<uint8_t> got(params.mask(), params.mask() + expected.size());
        ASSERT_EQ(got, expected) << "percent " << percent;
    }
}

TEST(LocalThreshold, SinglePixelsAgainstTheirNeighbourhood)
{
    struct Case
    {
        const char* what;
        int level;
        int pixel;
        bool absolute;
        int threshold;
        bool defect;
    };
    const Case cases[] = {
        {"raised by 17 over absolute 16", 100, 117, true, 16, true},
        {"raised by 16 over absolute 16", 100, 116, true, 16, false},
        // Lowering truncates the local mean to 99, so 83 sits exactly on the limit.
        {"lowered by 17 under absolute 16", 100, 83, true, 16, false},
        {"lowered by 18 under absolute 16", 100, 82, true, 16, true},
        {"12 % of 200 is 24: 224 good", 200, 224, false, 12, false},
        {"225 is a defect", 200, 225, false, 12, true},
        // 175 pulls the local mean down to 199, whose 12 % is 23: 176 is the limit.
        {"175 is a defect", 200, 175, false, 12, true},
        {"176 is good", 200, 176, false, 12, false},
        // 0.29 * 100 is just below 29 in double precision: t is 28.
        {"29 % of 100 gives 28: 128 good", 100, 128, false, 29, false},
        {"129 is a defect", 100, 129, false, 29, true},
    };
    for (const Case& c : cases) {
        // At (30,30) on 64x64 the box is whole (21..40 each way). Raised by 17, the row mean is
        // 2017/20, truncated to 100, and the column keeps 100, so 117 exceeds 116.
        QImage image = uniform(64, 64, c.level);
        setPixel(image, 30, 30, c.pixel);
        DefectPixelParams params;
        // Only the threshold chosen by absolute is read; the other gets a value the case does not
        // depend on.
        params.absThreshold = uint32_t(c.absolute ? c.threshold : 16);
        params.relThresholdPercent = c.absolute ? 12 : c.threshold;
        ASSERT_TRUE(params.localThreshold(image, c.absolute)) << c.what;
        EXPECT_EQ(params.maskAt(30, 30), c.defect) << c.what;
        int marked = 0;
        // Neighbours whose mean shifts by one still lie within the threshold, so only the changed
        // pixel may be marked.
        for (int i = 0; i < 64 * 64; ++i)
            marked += params.mask()[i] != 0;
        EXPECT_EQ(marked, c.defect ? 1 : 0) << c.what;
    }
}

TEST(LocalThreshold, OnePixelImageHasNoDefectAtAnyThreshold)
{
    // With one pixel the local mean is the pixel itself, 77, and t is 0 either way; neither strict
    // comparison holds, so even the tightest threshold marks nothing.
    const QImage image = uniform(1, 1, 77);
    DefectPixelParams params;
    params.absThreshold = 0;
    params.relThresholdPercent = 0;
    for (bool absolute : {true, false}) {
        ASSERT_TRUE(params.localThreshold(image, absolute));
        EXPECT_FALSE(params.maskAt(0, 0));
    }
}

TEST(LocalThreshold, MaskFollowsTheSizeOfTheMean)
{
    DefectPixelParams params;
    // A failed call on an empty image leaves no mask.
    EXPECT_FALSE(params.localThreshold(QImage(), true));
    EXPECT_EQ(params.mask(), nullptr);

    QImage small = uniform(8, 8, 50);
    // The 8x8 box is clipped to the whole image: row 3 averages to 550/8, truncated to 68, and the
    // column to 418/8, truncated to 52, far below 200.
    setPixel(small, 3, 3, 200);
    ASSERT_TRUE(params.localThreshold(small, true));
    EXPECT_TRUE(params.maskAt(3, 3));

    // A larger mean later gets a mask of its own size, never one written past the first.
    QImage large = uniform(40, 30, 50);
    setPixel(large, 39, 29, 0);
    ASSERT_TRUE(params.localThreshold(large, true));
    EXPECT_EQ(params.maskWidth(), 40u);
    EXPECT_EQ(params.maskHeight(), 30u);
    EXPECT_TRUE(params.maskAt(39, 29));
    // (3,3) is plain 50 in the larger image, so it shows the earlier mask is not reused.
    EXPECT_FALSE(params.maskAt(3, 3));

    // The thresholds survive clear; the mask does not.
    params.absThreshold = 3;
    params.clear();
    EXPECT_EQ(params.mask(), nullptr);
    EXPECT_EQ(params.absThreshold, 3u);
    // relThresholdPercent was never assigned here, so 12 is the value it starts with.
    EXPECT_EQ(params.relThresholdPercent, 12);
}
