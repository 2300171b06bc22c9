/*
 * Checks DefectPixelParams::update, which adds (mode 1) or removes (mode -1) an image from a
 * running set, writing the per-pixel mean into an 8-bit image and keeping the remainder, so that
 * mean = sum / n and remainderAt = sum % n exactly for the images still in the set. The tests
 * cover exact arithmetic, emptying, RGB32 input, long runs and refused input that must leave the
 * state untouched.
 */
#include "defectpixelparams.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// An Indexed8 image whose pixels take `values` cyclically in row-major order; a single value gives
// a uniform image.
QImage indexed8(int w, int h, const std::vector<int>& values)
{
    QImage image(w, h, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(255 - i, 0, i)); // colours that are not the index: the index counts
    image.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = uchar(values[size_t(y * w + x) % values.size()]);
    return image;
}

QImage uniformIndexed(int w, int h, int value)
{
    return indexed8(w, h, {value});
}

QImage rgb32(int w, int h, QRgb value)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(value);
    return image;
}

QImage newMean(int w, int h)
{
    QImage mean(w, h, QImage::Format_Grayscale8);
    mean.fill(0u);
    return mean;
}

// Reads the stored byte, so on Indexed8 images it gives the palette index, not the colour.
int at(const QImage& image, int x, int y)
{
    return image.constScanLine(y)[x];
}

} // namespace

TEST(DefectPixelParams, UniformLevelsGiveTheExactMeanAndRemainder)
{
    DefectPixelParams set;
    QImage mean = newMean(5, 3);
    QImage ten = uniformIndexed(5, 3, 10);
    QImage eleven = uniformIndexed(5, 3, 11);
    ASSERT_TRUE(set.update(mean, ten, 1));
    ASSERT_TRUE(set.update(mean, eleven, 1));
    ASSERT_TRUE(set.update(mean, eleven, 1));
    // 10 + 11 + 11 = 32 over 3 images: mean 10, remainder 2 at every pixel.
    EXPECT_EQ(set.count(), 3u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(at(mean, i % 5, i / 5), 10);
        EXPECT_EQ(set.remainderAt(size_t(i)), 2u);
    }
    // Removing the 10 leaves 22 over 2 images: mean 11, remainder 0.
    ASSERT_TRUE(set.update(mean, ten, -1));
    EXPECT_EQ(set.count(), 2u);
    EXPECT_EQ(at(mean, 4, 2), 11);
    EXPECT_EQ(set.remainderAt(14), 0u);
}

TEST(DefectPixelParams, EmptyingTheSetClearsItAndKeepsTheMeanImage)
{
    DefectPixelParams set;
    set.absThreshold = 30;
    QImage mean = newMean(4, 4);
    QImage image = uniformIndexed(4, 4, 77);
    // Removing from an empty set succeeds and leaves it empty.
    EXPECT_TRUE(set.update(mean, image, -1));
    EXPECT_EQ(set.count(), 0u);
    ASSERT_TRUE(set.update(mean, image, 1));
    // Thresholding before emptying gives the emptying below threshold results to clear.
    ASSERT_TRUE(set.localThreshold(mean, true));
    ASSERT_TRUE(set.update(mean, image, -1));
    EXPECT_EQ(set.count(), 0u);
    EXPECT_EQ(set.mask(), nullptr);
    EXPECT_EQ(set.remainderAt(0), 0u);
    // The mean image keeps the last values written (77) and the threshold setting survives.
    EXPECT_EQ(at(mean, 3, 3), 77);
    EXPECT_EQ(set.absThreshold, 30u);
}

TEST(DefectPixelParams, Rgb32CountsTheTruncatedChannelMean)
{
    DefectPixelParams set;
    QImage mean = newMean(3, 2);
    // Blue 1, green 1, red 2: (1 + 1 + 2) / 3 = 1.
    QImage colour = rgb32(3, 2, qRgb(2, 1, 1));
    QImage five = uniformIndexed(3, 2, 5);
    ASSERT_TRUE(set.update(mean, colour, 1));
    EXPECT_EQ(at(mean, 0, 0), 1);
    ASSERT_TRUE(set.update(mean, five, 1));
    // 1 + 5 over 2 images: mean 3, remainder 0.
    EXPECT_EQ(at(mean, 2, 1), 3);
    EXPECT_EQ(set.remainderAt(5), 0u);
    ASSERT_TRUE(set.update(mean, colour, -1));
    EXPECT_EQ(at(mean, 2, 1), 5);
    // (255 * 3) / 3 and (254 + 255 + 255) / 3 = 254.
    QImage white = rgb32(3, 2, qRgb(255, 255, 255));
    QImage almost = rgb32(3, 2, qRgb(255, 255, 254));
    DefectPixelParams other;
    QImage m2 = newMean(3, 2);
    ASSERT_TRUE(other.update(m2, white, 1));
    ASSERT_TRUE(other.update(m2, almost, 1));
    // Per pixel 255 + 254 = 509 over 2 images: mean 254, remainder 1.
    EXPECT_EQ(at(m2, 1, 1), 254);
    EXPECT_EQ(other.remainderAt(4), 1u);
}

TEST(DefectPixelParams, ExactPast256ImagesAndOddWidths)
{
    // Width 7 leaves padding at the end of every 8-bit row; 300 images outgrow a byte remainder.
    const int w = 7;
    const int h = 5;
    std::mt19937 rng(11);
    std::vector<QImage> images;
    for (int i = 0; i < 300; ++i) {
        std::vector<int> values(size_t(w * h));
        for (int& v : values)
            v = int(rng() % 256);
        images.push_back(indexed8(w, h, values));
    }
    DefectPixelParams set;
    QImage mean = newMean(w, h);
    // Recomputes each pixel's sum over images [from, to) and demands that the stored mean and
    // remainder be its exact quotient and remainder.
    auto check = [&](size_t from, size_t to) {
        const uint32_t n = uint32_t(to - from);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint64_t sum = 0;
                for (size_t i = from; i < to; ++i)
                    sum += at(images[i], x, y);
                ASSERT_EQ(uint64_t(at(mean, x, y)), sum / n) << x << "," << y << " n " << n;
                ASSERT_EQ(set.remainderAt(size_t(y * w + x)), sum % n) << x << "," << y;
            }
    };
    for (QImage& image : images)
        ASSERT_TRUE(set.update(mean, image, 1));
    EXPECT_EQ(set.count(), 300u);
    check(0, 300);
    // Taking the first 250 out again leaves the exact mean of the last 50.
    for (size_t i = 0; i < 250; ++i)
        ASSERT_TRUE(set.update(mean, images[i], -1));
    check(250, 300);
    // An image added and removed again gives the mean back unchanged.
    const QImage before = mean.copy();
    ASSERT_TRUE(set.update(mean, images[3], 1));
    ASSERT_TRUE(set.update(mean, images[3], -1));
    // Equal bytes show that removing an image undoes adding it.
    EXPECT_EQ(mean, before);
    check(250, 300);
}

TEST(DefectPixelParams, RefusesWhatItCannotCountAndChangesNothing)
{
    DefectPixelParams set;
    QImage mean = newMean(4, 4);
    QImage image = uniformIndexed(4, 4, 9);
    ASSERT_TRUE(set.update(mean, image, 1));
    QImage wider = uniformIndexed(5, 4, 9);
    QImage mono(4, 4, QImage::Format_Mono);
    mono.fill(1);
    QImage deep(4, 4, QImage::Format_Grayscale16);
    deep.fill(0);
    QImage nothing;
    struct Case
    {
        const char* what;
        QImage* image;
        int mode;
    };
    // Refused cases: a size other than the set's, 1-bit and 16-bit formats, a null image, and
    // modes other than 1 and -1.
    const Case cases[] = {{"other size", &wider, 1},  {"one bit deep", &mono, 1},
                          {"16 bits deep", &deep, 1}, {"null image", &nothing, 1},
                          {"mode 0", &image, 0},      {"mode 2", &image, 2}};
    for (const Case& c : cases) {
        EXPECT_FALSE(set.update(mean, *c.image, c.mode)) << c.what;
        EXPECT_EQ(set.count(), 1u) << c.what;
        // A refusal leaves the count and the mean bytes exactly as they were.
        EXPECT_EQ(at(mean, 0, 0), 9) << c.what;
    }
    QImage otherMean = newMean(5, 4);
    // The set already counts 4 x 4 images, so a 5 x 4 mean with a matching 5 x 4 image is refused
    // as well.
    EXPECT_FALSE(set.update(otherMean, wider, 1));
    EXPECT_EQ(set.count(), 1u);
}
