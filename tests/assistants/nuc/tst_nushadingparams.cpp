/*
 * Tests NUShadingParams, which keeps a running per-pixel mean over a set of dark or bright frames
 * and builds dark offset maps, bright gain maps and packed 16-bit map words from those means.
 * Frames go in and out through update() with +1 or -1, together with a mean image the caller owns
 * and keeps for the life of the set. The tests then read back the integer mean image, the
 * per-pixel remainders and the float mean buffer. Maps are made in a fixed order: the dark set's
 * makeNUCDark or makeNUCDark16 first, then the bright set's makeNUCBright from that dark map, then
 * packBinMap from both. A plain per-pixel reference (NaiveSet and the naive* functions) gives the
 * values every result must match bit for bit.
 */
#include "nushadingparams.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

// QTest::addColumn and QFETCH need std::vector<int> registered as a metatype before it can be a
// data column.
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Builds an 8-bit indexed image whose colour table is a grey ramp, so each stored index is also
// its grey level. Values are used cyclically in row-major order, so {v} fills the whole image and
// a short list repeats across rows.
QImage indexed8(int w, int h, const std::vector<int>& values)
{
    // Each row is written through scanLine because QImage pads rows to 32-bit boundaries; for
    // narrow widths the rows are not contiguous.
    QImage image(w, h, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, i, i));
    image.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = uchar(values[size_t(y * w + x) % values.size()]);
    return image;
}

// Same cyclic filling as indexed8, one 16-bit word per pixel; odd widths leave padding at each
// row's end.
QImage gray16(int w, int h, const std::vector<int>& values)
{
    QImage image(w, h, QImage::Format_Grayscale16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<quint16*>(image.scanLine(y))[x] =
                quint16(values[size_t(y * w + x) % values.size()]);
    return image;
}

// Fills an RGB32 image cyclically with whole QRgb words; the top byte is written as given.
QImage rgb32(int w, int h, const std::vector<QRgb>& values)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<QRgb*>(image.scanLine(y))[x] = values[size_t(y * w + x) % values.size()];
    return image;
}

// The mean image a set works on: 16-bit grey for 16-bit frames and 8-bit grey for every other
// format, including RGB32, zero-filled so it starts empty.
QImage meanImageFor(const QImage& image)
{
    QImage mean(image.size(), image.format() == QImage::Format_Grayscale16
                                  ? QImage::Format_Grayscale16
                                  : QImage::Format_Grayscale8);
    mean.fill(0);
    return mean;
}

// Reads one pixel of a mean image at the width its format implies.
int meanPixel(const QImage& mean, int x, int y)
{
    if (mean.format() == QImage::Format_Grayscale16)
        return reinterpret_cast<const quint16*>(mean.constScanLine(y))[x];
    return mean.constScanLine(y)[x];
}

// Grey level of a test frame as the reference sees it. For RGB32 it is the integer average of the
// three colour bytes with the fourth byte ignored; for example bytes 10, 20 and 31 give 61 / 3 =
// 20.
int greyOf(const QImage& image, int x, int y)
{
    switch (image.format()) {
    case QImage::Format_Grayscale16:
        return reinterpret_cast<const quint16*>(image.constScanLine(y))[x];
    case QImage::Format_RGB32: {
        const uchar* p = image.constScanLine(y) + 4 * x;
        return (p[0] + p[1] + p[2]) / 3;
    }
    default:
        return image.constScanLine(y)[x];
    }
}

// Adds a whole set of one-value images to a fresh set.
void addAll(NUShadingParams& params, QImage& mean, const std::vector<QImage>& images)
{
    // The image is taken by value. A failed QVERIFY returns from this helper only, so the calling
    // test keeps running after the failure is recorded.
    for (QImage image : images)
        QVERIFY(params.update(mean, image, +1));
}

// Random frame with each value drawn from the closed range low to high. Both grey values and RGB
// triples are drawn for every pixel whatever the format, so a given seed consumes the generator
// identically in every format.
QImage randomImage(QImage::Format format, int w, int h, QRandomGenerator& rng, int low, int high)
{
    std::vector<int> v(size_t(w * h));
    std::vector<QRgb> c(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // bounded's upper limit is exclusive, hence high + 1.
        v[i] = int(rng.bounded(low, high + 1));
        c[i] = qRgb(int(rng.bounded(low, high + 1)), int(rng.bounded(low, high + 1)),
                    int(rng.bounded(low, high + 1)));
    }
    if (format == QImage::Format_Indexed8)
        return indexed8(w, h, v);
    if (format == QImage::Format_Grayscale16)
        return gray16(w, h, v);
    return rgb32(w, h, c);
}

// The map arithmetic written out plainly, one pixel at a time, as the reference.
struct NaiveSet
{
    // Per-pixel sums of grey levels, exact in 64 bits for every set size used here.
    std::vector<long long> sums;
    // Signed, since removals subtract from it.
    long long count = 0;

    void add(const QImage& image, int sign)
    {
        // Sizes the sums on first use; later calls with the same size keep them.
        sums.resize(size_t(image.width() * image.height()));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sums[size_t(y * image.width() + x)] += sign * greyOf(image, x, y);
        count += sign;
    }
    // Float mean formed from the exact integer sum, the value the set's mean buffer is compared
    // against.
    float meanAt(size_t i) const { return float(sums[i]) / float(count); }
};

// Truncates toward zero, then clamps to the code range 0 to levels - 1: -0.5 gives 0, 63.9 gives
// 63, 80 gives 63.
int clampedCode(float value, int levels)
{
    const int code = int(std::trunc(value));
    return code < 0 ? 0 : code >= levels ? levels - 1 : code;
}

std::vector<float> naiveDarkMap(const NaiveSet& dark, bool sixteen, uint16_t targetOffset)
{
    std::vector<float> map(dark.sums.size());
    // One offset code step is a quarter of an 8-bit grey level, and on the 16-bit scale four grey
    // levels.
    const float s = 4.0f;
    for (size_t i = 0; i < map.size(); ++i) {
        const float v = dark.meanAt(i);
        if (sixteen) {
            // 16-bit: subtract four times the target, take a quarter, clamp to a code and scale
            // back. With mean 100 and target 16: (100 - 64) / 4 = 9, so 36; with mean 1000 the
            // code 234 clamps to 63, so 252.
            const float u = float(targetOffset) * s;
            map[i] = float(clampedCode((v - u) / s, 64)) * s;
        } else {
            // 8-bit: 4 * mean - target rounded once by fma, clamped to a code, then divided by 4.
            // Mean 10 with target 16 gives 24, so 6.0; mean 6.25 gives 9, so 2.25. Means above 200
            // give 0 instead.
            const int code = clampedCode(std::fma(s, v, -float(targetOffset)), 64);
            map[i] = v > 200.0f ? 0.0f : float(code) / s;
        }
    }
    return map;
}

std::vector<float> naiveGainMap(const NaiveSet& bright, const std::vector<float>& darkMap,
                                float gainFactor)
{
    std::vector<float> d(darkMap.size());
    double sum = 0.0;
    for (size_t i = 0; i < d.size(); ++i) {
        // Bright mean minus dark map. It can be zero or negative where the bright frames sit on or
        // below the dark map.
        d[i] = bright.meanAt(i) - darkMap[i];
        sum += d[i];
    }
    // Target level: the average corrected value across all pixels times the gain factor, summed in
    // double.
    const float target = float(sum / double(d.size())) * gainFactor;
    std::vector<float> map(d.size());
    for (size_t i = 0; i < d.size(); ++i) {
        // Gains are clamped to 1..2, so a negative ratio ends at 1.0 and a zero difference gives
        // 2.0. With target 200: d = 50 gives 4, clamped to 2; d = 250 gives 0.8, raised to 1.
        float r = target / d[i];
        r = r < 1.0f ? 1.0f : r > 2.0f ? 2.0f : r;
        map[i] = d[i] == 0.0f ? 2.0f : r;
    }
    return map;
}

std::vector<uint16_t> naiveWords(const std::vector<float>& darkMap,
                                 const std::vector<float>& gainMap, bool sixteen)
{
    std::vector<uint16_t> words(darkMap.size());
    for (size_t i = 0; i < words.size(); ++i) {
        // The offset code is read back from the dark map at the scale named by the flag, not by
        // how the map was made: 2.25 gives 9 at 8 bits, 36 gives 9 at 16 bits.
        const int offset = clampedCode(sixteen ? darkMap[i] / 4.0f : 4.0f * darkMap[i], 64);
        // The gain above 1 in 1/1024 steps, truncated and clamped to 0..1023. Gain 2.0 gives 1024,
        // so 1023; 1.1f gives 102.4, so 102.
        double gain = std::trunc((double(gainMap[i]) - 1.0) * 1024.0);
        const int gainCode = gain < 0.0 ? 0 : gain >= 1024.0 ? 1023 : int(gain);
        // Layout: gain code in bits 0-9, offset code in bits 10-15. Offset 9 and gain 1.5 give
        // 0x2400 | 0x200 = 0x2600.
        words[i] = uint16_t(gainCode | offset << 10);
    }
    return words;
}

} // namespace

// Each slot pair named _data supplies rows to the slot of the same name without the suffix.
class TestNUShadingParams : public QObject
{
    Q_OBJECT

private slots:
    void runningMean_data();
    void runningMean();
    void removingFromAnEmptySetOrTheLastImageClears();
    void removingAnImageNeverAddedStaysInRange_data();
    void removingAnImageNeverAddedStaysInRange();
    void unsupportedFormatsAreRefused_data();
    void unsupportedFormatsAreRefused();
    void imagesThatDoNotMatchTheSetAreRefused();
    void paddedRowsMatchANaiveReference_data();
    void paddedRowsMatchANaiveReference();
    void randomSetsMatchANaiveReference_data();
    void randomSetsMatchANaiveReference();
    void gainCodeEdgesMatchANaiveReference_data();
    void gainCodeEdgesMatchANaiveReference();
    void addRemoveRoundTripRestoresTheMeanBitForBit();
    void meansStayExactBeyondTheNarrowLimits_data();
    void meansStayExactBeyondTheNarrowLimits();
    void darkMaps_data();
    void darkMaps();
    void brightMap();
    void binMapWords();
    void mapsStayAsMadeWhenTheSetsChange();
};

void TestNUShadingParams::runningMean_data()
{
    // Expected values are listed per step: float mean, integer mean pixel and remainder after each
    // update.
    QTest::addColumn<QList<int>>("values"); // +v adds, -v removes an image of value v
    QTest::addColumn<QList<float>>("means");
    QTest::addColumn<QList<int>>("meanImage");
    QTest::addColumn<QList<int>>("remainders");
    // Sums 10, 30, 90 over counts 1, 2, 3 divide exactly, so every remainder is 0.
    QTest::newRow("three images") << QList<int>{10, 20, 60} << QList<float>{10.f, 15.f, 30.f}
                                  << QList<int>{10, 15, 30} << QList<int>{0, 0, 0};
    // Sum 3 over 2 gives mean pixel 1 with remainder 1 and float 1.5; removing the 2 leaves sum 1
    // over 1.
    QTest::newRow("add and remove") << QList<int>{1, 2, -2} << QList<float>{1.f, 1.5f, 1.f}
                                    << QList<int>{1, 1, 1} << QList<int>{0, 1, 0};
}

void TestNUShadingParams::runningMean()
{
    QFETCH(QList<int>, values);
    QFETCH(QList<float>, means);
    QFETCH(QList<int>, meanImage);
    QFETCH(QList<int>, remainders);
    // The same sequence runs at both depths and must give identical results.
    for (bool sixteen : {false, true}) {
        NUShadingParams params;
        QImage mean;
        for (int i = 0; i < values.size(); ++i) {
            const int v = qAbs(values[i]);
            QImage image = sixteen ? gray16(1, 1, {v}) : indexed8(1, 1, {v});
            // The mean image is created once, from the first frame, and shared by every later
            // update of the set.
            if (mean.isNull())
                mean = meanImageFor(image);
            QVERIFY(params.update(mean, image, values[i] < 0 ? -1 : +1));
            QCOMPARE(params.getMeanBuffer()[0], means[i]);
            QCOMPARE(params.mean(), means[i]);
            QCOMPARE(meanPixel(mean, 0, 0), meanImage[i]);
            QCOMPARE(int(params.remainderAt(0)), remainders[i]);
        }
    }
}

void TestNUShadingParams::removingFromAnEmptySetOrTheLastImageClears()
{
    NUShadingParams params;
    QImage image = indexed8(2, 2, {7});
    QImage mean = meanImageFor(image);
    // Removing from an empty set is accepted and leaves nothing allocated.
    QVERIFY(params.update(mean, image, -1));
    QCOMPARE(params.getImageCount(), 0u);
    QVERIFY(!params.getMeanBuffer());

    QVERIFY(params.update(mean, image, +1));
    QVERIFY(params.getMeanBuffer());
    // Removing the only frame frees the mean buffer and drops the mean to zero, but the test still
    // expects the width from the earlier frame.
    QVERIFY(params.update(mean, image, -1));
    QCOMPARE(params.getImageCount(), 0u);
    QVERIFY(!params.getMeanBuffer());
    QCOMPARE(params.mean(), 0.0f);
    QCOMPARE(params.getWidth(), 2u); // the size stays known
    params.reset();                  // unless the set starts anew
    // After reset, pixelCount reports no pixels.
    QCOMPARE(params.pixelCount(), size_t(0));
}

void TestNUShadingParams::removingAnImageNeverAddedStaysInRange_data()
{
    QTest::addColumn<bool>("sixteen");
    QTest::addColumn<int>("held");   // value of every image in the set
    QTest::addColumn<int>("images"); // images in the set
    QTest::addColumn<int>("removed"); // value of the image taken out
    QTest::addColumn<int>("mean");
    // Three frames of 10 sum to 30 per pixel; removing a frame of 255 gives -225 over 2. The test
    // expects the mean clamped to 0 with remainder 0, not a wrapped value.
    QTest::newRow("8-bit below zero, 2 left") << false << 10 << 3 << 255 << 0;
    // Three frames of 255 minus a frame of 0 give 765 over 2 = 382.5, expected to be clamped to
    // 255.
    QTest::newRow("8-bit above 255, 2 left") << false << 255 << 3 << 0 << 255;
    QTest::newRow("8-bit below zero, 1 left") << false << 10 << 2 << 255 << 0;
    QTest::newRow("8-bit above 255, 1 left") << false << 255 << 2 << 0 << 255;
    QTest::newRow("16-bit below zero") << true << 100 << 3 << 65535 << 0;
    QTest::newRow("16-bit above 65535") << true << 65535 << 3 << 0 << 65535;
}

// A file that changed since it was added must not wrap the mean around.
void TestNUShadingParams::removingAnImageNeverAddedStaysInRange()
{
    QFETCH(bool, sixteen);
    QFETCH(int, held);
    QFETCH(int, images);
    QFETCH(int, removed);
    QFETCH(int, mean);
    NUShadingParams params;
    QImage image = sixteen ? gray16(3, 1, {held}) : indexed8(3, 1, {held});
    QImage meanImage = meanImageFor(image);
    for (int k = 0; k < images; ++k)
        QVERIFY(params.update(meanImage, image, +1));
    QImage other = sixteen ? gray16(3, 1, {removed}) : indexed8(3, 1, {removed});
    QVERIFY(params.update(meanImage, other, -1));
    // Checks pixel 2, the last one of the 3-pixel row.
    QCOMPARE(meanPixel(meanImage, 2, 0), mean);
    if (mean == 0)
        QCOMPARE(int(params.remainderAt(2)), 0);
}

void TestNUShadingParams::unsupportedFormatsAreRefused_data()
{
    QTest::addColumn<int>("format");
    // Grayscale8 is refused as a frame although it is the mean image format for 8-bit sets; only
    // Indexed8, Grayscale16 and RGB32 frames are accepted in these tests.
    QTest::newRow("Grayscale8") << int(QImage::Format_Grayscale8);
    QTest::newRow("ARGB32") << int(QImage::Format_ARGB32);
    QTest::newRow("RGB888") << int(QImage::Format_RGB888);
    QTest::newRow("Mono") << int(QImage::Format_Mono);
}

void TestNUShadingParams::unsupportedFormatsAreRefused()
{
    QFETCH(int, format);
    NUShadingParams params;
    QImage image(4, 4, QImage::Format(format));
    image.fill(0);
    QImage mean(4, 4, QImage::Format_Grayscale8);
    QVERIFY(!params.update(mean, image, +1));
    // A refused frame must not count as added.
    QCOMPARE(params.getImageCount(), 0u);
}

void TestNUShadingParams::imagesThatDoNotMatchTheSetAreRefused()
{
    NUShadingParams params;
    QImage first = indexed8(3, 2, {40});
    QImage mean = meanImageFor(first);
    QVERIFY(params.update(mean, first, +1));

    QImage sixteen = gray16(3, 2, {1000});
    // After the set's first frame, the depth, size and mean image format are fixed for it.
    QVERIFY(!params.update(mean, sixteen, +1)); // never reads the 8-bit mean as 16-bit
    QImage otherSize = indexed8(4, 2, {40});
    QVERIFY(!params.update(mean, otherSize, +1));
    QImage wrongMean(3, 2, QImage::Format_Grayscale16);
    QImage second = indexed8(3, 2, {50});
    // A mean image of the wrong format is refused even when the frame itself matches.
    QVERIFY(!params.update(wrongMean, second, +1));

    // None of the three refusals changed the count or the mean image.
    QCOMPARE(params.getImageCount(), 1u);
    QCOMPARE(meanPixel(mean, 2, 1), 40);
    QVERIFY(params.update(mean, second, +1));
    // Index 5 is x = 2, y = 1 in a 3-wide image; (40 + 50) / 2 = 45.
    QCOMPARE(params.getMeanBuffer()[5], 45.0f);
}

void TestNUShadingParams::paddedRowsMatchANaiveReference_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    // Widths whose rows need padding at 8 and 16 bits, mixed with ones that do not, exercise any
    // row-stride handling.
    for (int w : {1, 3, 5, 6, 7, 13}) {
        QTest::addRow("indexed8 w%d", w) << int(QImage::Format_Indexed8) << w;
        QTest::addRow("gray16 w%d", w) << int(QImage::Format_Grayscale16) << w;
        QTest::addRow("rgb32 w%d", w) << int(QImage::Format_RGB32) << w;
    }
}

void TestNUShadingParams::paddedRowsMatchANaiveReference()
{
    QFETCH(int, format);
    QFETCH(int, width);
    const int height = 5;
    // Fixed seed per row, so any failure can be reproduced.
    QRandomGenerator rng(uint(width * 131 + format));
    std::vector<QImage> images;
    for (int k = 0; k < 7; ++k) {
        std::vector<int> v(size_t(width * height));
        std::vector<QRgb> c(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            v[i] = int(rng.bounded(format == QImage::Format_Grayscale16 ? 65536 : 256));
            // Full random 32-bit words, including the top byte, which greyOf ignores.
            c[i] = rng.generate();
        }
        if (format == QImage::Format_Indexed8)
            images.push_back(indexed8(width, height, v));
        else if (format == QImage::Format_Grayscale16)
            images.push_back(gray16(width, height, v));
        else
            images.push_back(rgb32(width, height, c));
    }

    NUShadingParams params;
    QImage mean = meanImageFor(images[0]);
    addAll(params, mean, images);
    // Frame 2 is taken out again, so the expected sums skip it.
    QImage removed = images[2];
    QVERIFY(params.update(mean, removed, -1));

    const int n = int(images.size()) - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            long long sum = 0;
            for (size_t k = 0; k < images.size(); ++k)
                if (k != 2)
                    sum += greyOf(images[k], x, y);
            const size_t i = size_t(y * width + x);
            // The mean pixel is the integer quotient of the sum and the remainder its modulus,
            // both positive since all values are.
            QCOMPARE(meanPixel(mean, x, y), int(sum / n));
            QCOMPARE((long long)params.remainderAt(i), sum % n);
            QCOMPARE(params.getMeanBuffer()[i], float(sum) / float(n));
        }
    }
}

void TestNUShadingParams::randomSetsMatchANaiveReference_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("images");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("targetOffset");
    // darkTop sets the highest dark value; 0 means top / 8, which is 31 at 8 bits and 8191 at 16
    // bits.
    QTest::addColumn<int>("darkTop"); // 0: an eighth of the grey range
    for (int format : {int(QImage::Format_Indexed8), int(QImage::Format_RGB32),
                       int(QImage::Format_Grayscale16)}) {
        const char* name = format == QImage::Format_Indexed8 ? "indexed8"
            : format == QImage::Format_RGB32                 ? "rgb32"
                                                             : "gray16";
        QTest::addRow("%s, 1 image", name) << format << 9 << 1 << 0 << 16 << 0;
        QTest::addRow("%s, 2 of 3 images", name) << format << 13 << 3 << 1 << 16 << 0;
        QTest::addRow("%s, 17 of 24 images", name) << format << 21 << 24 << 7 << 16 << 0;
        // Many frames on a narrow image push the sums far past one frame's range.
        QTest::addRow("%s, 250 of 300 images", name) << format << 7 << 300 << 50 << 16 << 0;
    }
    // Dark means across the whole offset range, the 8-bit cut-off and targets beyond any mean.
    const int gray8 = int(QImage::Format_Indexed8);
    const int gray16 = int(QImage::Format_Grayscale16);
    // Dark means up to 255 reach both the offset code limit of 63 and the 8-bit cut-off above 200.
    QTest::addRow("indexed8, dark up to 255") << gray8 << 35 << 12 << 3 << 16 << 255;
    QTest::addRow("indexed8, target 0") << gray8 << 35 << 7 << 0 << 0 << 20;
    // At 8 bits the mean is at most 255, so 4 * 255 - 1023 and 4 * 255 - 5000 are negative and
    // every offset code is 0.
    QTest::addRow("indexed8, target 1023") << gray8 << 9 << 5 << 0 << 1023 << 255;
    QTest::addRow("indexed8, target 5000") << gray8 << 9 << 5 << 0 << 5000 << 255;
    QTest::addRow("indexed8, 256 images") << gray8 << 33 << 256 << 0 << 16 << 40;
    QTest::addRow("gray16, dark near the target") << gray16 << 35 << 12 << 3 << 16 << 400;
    QTest::addRow("gray16, target 1000") << gray16 << 35 << 9 << 2 << 1000 << 4400;
    // 4 * 16383 = 65532 just fits under the 16-bit range, while 4 * 16384 = 65536 exceeds any
    // mean, so all codes go to 0.
    QTest::addRow("gray16, target 16383") << gray16 << 9 << 5 << 0 << 16383 << 65535;
    QTest::addRow("gray16, target 16384") << gray16 << 9 << 5 << 0 << 16384 << 65535;
    QTest::addRow("gray16, 256 images") << gray16 << 33 << 256 << 0 << 16 << 400;
}

// Random dark and bright sets, some images taken out again: running means, both maps and the
// map words come out bit for bit as the plain per-pixel arithmetic gives them.
void TestNUShadingParams::randomSetsMatchANaiveReference()
{
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(int, images);
    QFETCH(int, removed);
    QFETCH(int, targetOffset);
    QFETCH(int, darkTop);
    const bool sixteen = format == QImage::Format_Grayscale16;
    const int height = 4;
    const int top = sixteen ? 65535 : 255;
    // Seed differs per format, width and frame count so each row draws its own data.
    QRandomGenerator rng(uint(format * 7919 + width * 131 + images));

    NUShadingParams sets[2];
    NaiveSet naive[2];
    for (int set = 0; set < 2; ++set) {
        // Dark images low, bright ones high, with a few pixels anywhere.
        const int low = set == 0 ? 0 : top / 3;
        // Dark frames lie in 0..darkTop and bright ones in top / 3..top; every fifth frame spans
        // the whole range.
        const int high = set == 0 ? (darkTop ? darkTop : top / 8) : top;
        std::vector<QImage> added;
        QImage mean;
        for (int k = 0; k < images; ++k) {
            QImage image = randomImage(QImage::Format(format), width, height, rng,
                                       k % 5 == 4 ? 0 : low, k % 5 == 4 ? top : high);
            if (mean.isNull())
                mean = meanImageFor(image);
            QVERIFY(sets[set].update(mean, image, +1));
            naive[set].add(image, +1);
            added.push_back(image);
        }
        for (int k = 0; k < removed; ++k) {
            // Takes frames out at index k * 3 modulo the current count, erasing each from the list
            // so none is removed twice.
            QImage image = added[size_t(k * 3 % images)];
            added.erase(added.begin() + k * 3 % images);
            // The count shrinks while removing so the index stays in range, and is restored
            // afterwards because the second set reuses it.
            images -= 1;
            QVERIFY(sets[set].update(mean, image, -1));
            naive[set].add(image, -1);
        }
        images += removed;
        QCOMPARE(qlonglong(sets[set].getImageCount()), naive[set].count);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = size_t(y * width + x);
                // Checked on both sets before any map is made, so a wrong mean fails here rather
                // than later in a map.
                QCOMPARE(meanPixel(mean, x, y), int(naive[set].sums[i] / naive[set].count));
                QCOMPARE((long long)sets[set].remainderAt(i),
                         naive[set].sums[i] % naive[set].count);
            }
        }
    }

    NUShadingParams& dark = sets[0];
    NUShadingParams& bright = sets[1];
    const uint16_t target = uint16_t(targetOffset);
    // Both sets get the same factor and target as the reference uses.
    dark.updateTargetParam(1.1f, target);
    bright.updateTargetParam(1.1f, target);
    const std::vector<float> darkMap = naiveDarkMap(naive[0], sixteen, target);
    const std::vector<float> gainMap = naiveGainMap(naive[1], darkMap, 1.1f);
    const int ownDepth = sixteen ? 16 : 8;

    // Twice: first from the integer means as the sets left them, then once the fractional means
    // were asked for.
    for (int round = 0; round < 2; ++round) {
        if (sixteen)
            dark.makeNUCDark16();
        else
            dark.makeNUCDark();
        QVERIFY(bright.makeNUCBright(dark));
        // The words at the images' own depth first: straight from the running mean.
        for (int depth : {ownDepth, 24 - ownDepth}) {
            std::vector<uint16_t> words(darkMap.size());
            packBinMap(dark, bright, depth, words.data());
            QCOMPARE(words, naiveWords(darkMap, gainMap, depth == 16));
        }
        QVERIFY(dark.getMapBuffer());
        // The dark map must equal the reference exactly, as floats.
        QCOMPARE(std::vector<float>(dark.getMapBuffer(), dark.getMapBuffer() + darkMap.size()),
                 darkMap);
        QCOMPARE(std::vector<float>(bright.getMapBuffer(), bright.getMapBuffer() + gainMap.size()),
                 gainMap);
        // makeNUCBright from a raw dark map pointer must give the same gain map as from the dark
        // set.
        QVERIFY(bright.makeNUCBright(dark.getMapBuffer()));
        QCOMPARE(std::vector<float>(bright.getMapBuffer(), bright.getMapBuffer() + gainMap.size()),
                 gainMap);

        for (int set = 0; set < 2; ++set)
            for (size_t i = 0; i < naive[set].sums.size(); ++i)
                QCOMPARE(sets[set].getMeanBuffer()[i], naive[set].meanAt(i));
    }
}

// Bright values on the dark map (no correction left: gain 2), below it (negative) and above it,
// and a target of zero or below: the map words as the plain arithmetic gives them.
void TestNUShadingParams::gainCodeEdgesMatchANaiveReference_data()
{
    QTest::addColumn<bool>("sixteen");
    QTest::addColumn<std::vector<int>>("darkValues");
    QTest::addColumn<std::vector<int>>("brightValues");
    // 8-bit, target 16: dark 8 gives the map value 4, dark 10 the value 6.
    QTest::addRow("8-bit, bright on the dark map") << false << std::vector<int>{8, 10}
                                                   << std::vector<int>{4, 6, 4, 200, 6, 5};
    QTest::addRow("8-bit, bright below the dark map") << false << std::vector<int>{10, 12}
                                                      << std::vector<int>{0, 1, 2, 3};
    // Every difference is zero, so every gain is 2.0 and every gain code is 1023.
    QTest::addRow("8-bit, all zero") << false << std::vector<int>{0} << std::vector<int>{0};
    // 16-bit, target 16: dark 100 gives the map value 36.
    QTest::addRow("16-bit, bright on the dark map") << true << std::vector<int>{100}
                                                    << std::vector<int>{36, 36, 5000, 37};
    QTest::addRow("16-bit, bright below the dark map") << true << std::vector<int>{100, 140}
                                                       << std::vector<int>{0, 35, 20};
}

void TestNUShadingParams::gainCodeEdgesMatchANaiveReference()
{
    QFETCH(bool, sixteen);
    QFETCH(std::vector<int>, darkValues);
    QFETCH(std::vector<int>, brightValues);
    // Wider than the vector loops, with a tail.
    const int w = 37, h = 3;
    NUShadingParams sets[2];
    NaiveSet naive[2];
    const std::vector<int>* values[2] = {&darkValues, &brightValues};
    QImage means[2];
    for (int set = 0; set < 2; ++set) {
        // Two images so the means are derived from a count above one.
        for (int k = 0; k < 2; ++k) {
            QImage image = sixteen ? gray16(w, h, *values[set]) : indexed8(w, h, *values[set]);
            if (k == 0)
                means[set] = meanImageFor(image);
            QVERIFY(sets[set].update(means[set], image, +1));
            naive[set].add(image, +1);
        }
        sets[set].updateTargetParam(1.1f, 16);
    }
    // The dark map is made before the bright map, which reads it.
    sixteen ? sets[0].makeNUCDark16() : sets[0].makeNUCDark();
    QVERIFY(sets[1].makeNUCBright(sets[0]));
    const std::vector<float> darkMap = naiveDarkMap(naive[0], sixteen, 16);
    const std::vector<float> gainMap = naiveGainMap(naive[1], darkMap, 1.1f);
    // Both depths again, own depth first.
    for (int depth : {sixteen ? 16 : 8, sixteen ? 8 : 16}) {
        std::vector<uint16_t> words(darkMap.size());
        packBinMap(sets[0], sets[1], depth, words.data());
        QCOMPARE(words, naiveWords(darkMap, gainMap, depth == 16));
    }
}

void TestNUShadingParams::addRemoveRoundTripRestoresTheMeanBitForBit()
{
    const int w = 7, h = 3;
    // Values at both ends of the 16-bit range in short cycles, so neighbouring pixels differ
    // widely.
    std::vector<QImage> base = {gray16(w, h, {100, 7, 65535}), gray16(w, h, {9, 60000, 3})};
    NUShadingParams params;
    QImage mean = meanImageFor(base[0]);
    addAll(params, mean, base);
    const std::vector<float> before(params.getMeanBuffer(), params.getMeanBuffer() + w * h);
    // copy() takes a separate copy, since the set writes into mean in place.
    const QImage meanBefore = mean.copy();

    std::vector<QImage> extra = {gray16(w, h, {1, 2, 3, 4}), gray16(w, h, {65535, 0})};
    addAll(params, mean, extra);
    for (QImage image : extra)
        QVERIFY(params.update(mean, image, -1));

    QCOMPARE(params.getImageCount(), 2u);
    // memcmp demands the exact same float bits, so means must come from the restored integer sums
    // with no leftover from the extra frames.
    QVERIFY(std::memcmp(before.data(), params.getMeanBuffer(), before.size() * sizeof(float)) == 0);
    // QImage comparison checks pixel contents, so the mean image must be restored too.
    QCOMPARE(mean, meanBefore);
}

void TestNUShadingParams::meansStayExactBeyondTheNarrowLimits_data()
{
    QTest::addColumn<bool>("sixteen");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("value");
    // 301 frames of up to 255 sum to 76754, beyond 16 bits, and the count passes 255.
    QTest::newRow("8-bit, 300 images") << false << 300 << 255;
    // 40001 frames of up to 65535 sum to 2621465534, beyond the signed 32-bit maximum.
    QTest::newRow("16-bit, 40000 images") << true << 40000 << 65535;
}

void TestNUShadingParams::meansStayExactBeyondTheNarrowLimits()
{
    QFETCH(bool, sixteen);
    QFETCH(int, count);
    QFETCH(int, value);
    NUShadingParams params;
    QImage full = sixteen ? gray16(1, 1, {value}) : indexed8(1, 1, {value});
    QImage low = sixteen ? gray16(1, 1, {value - 1}) : indexed8(1, 1, {value - 1});
    QImage mean = meanImageFor(full);
    for (int i = 0; i < count; ++i)
        QVERIFY(params.update(mean, full, +1));
    QVERIFY(params.update(mean, low, +1));

    // Sum = value * (count + 1) - 1: mean value - 1, remainder count.
    QCOMPARE(meanPixel(mean, 0, 0), value - 1);
    QCOMPARE(int(params.remainderAt(0)), count);
    QVERIFY(params.update(mean, low, -1));
    QCOMPARE(meanPixel(mean, 0, 0), value);
    QCOMPARE(int(params.remainderAt(0)), 0);
    // After removing the low frame the sum divides exactly, so the float mean is exact.
    QCOMPARE(params.getMeanBuffer()[0], float(value));
}

void TestNUShadingParams::darkMaps_data()
{
    QTest::addColumn<bool>("sixteen");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<float>("map");
    QTest::newRow("8-bit mean 10") << false << QList<int>{10} << 6.0f;
    // Means above 200 give 0; 200.5 and 200.25 show the cut-off is applied to the fractional mean.
    QTest::newRow("8-bit mean 200.5") << false << QList<int>{200, 201} << 0.0f;
    QTest::newRow("8-bit mean 200.25") << false << QList<int>{200, 200, 200, 201} << 0.0f;
    // 4 * 200 - 16 = 784 clamps to 63, so 63 / 4 = 15.75.
    QTest::newRow("8-bit mean 200") << false << QList<int>{200} << 15.75f;
    // 4 * 2 - 16 is negative, so code 0.
    QTest::newRow("8-bit mean 2") << false << QList<int>{2} << 0.0f;
    // 35 - 16 = 19, so 4.75: the fractional mean matters, since 8 alone would give 4.
    QTest::newRow("8-bit mean 8.75") << false << QList<int>{8, 9, 9, 9} << 4.75f;
    QTest::newRow("8-bit mean 6.25") << false << QList<int>{6, 6, 6, 7} << 2.25f;
    QTest::newRow("16-bit mean 100") << true << QList<int>{100} << 36.0f;
    QTest::newRow("16-bit mean 1000") << true << QList<int>{1000} << 252.0f;
    QTest::newRow("16-bit mean 10") << true << QList<int>{10} << 0.0f;
}

void TestNUShadingParams::darkMaps()
{
    QFETCH(bool, sixteen);
    QFETCH(QList<int>, values);
    QFETCH(float, map);
    NUShadingParams dark;
    QImage mean;
    for (int v : values) {
        QImage image = sixteen ? gray16(1, 1, {v}) : indexed8(1, 1, {v});
        if (mean.isNull())
            mean = meanImageFor(image);
        QVERIFY(dark.update(mean, image, +1));
    }
    dark.updateTargetParam(1.1f, 16);
    if (sixteen)
        dark.makeNUCDark16();
    else
        dark.makeNUCDark();
    QVERIFY(dark.getMapBuffer());
    QCOMPARE(dark.getMapBuffer()[0], map);
}

void TestNUShadingParams::brightMap()
{
    NUShadingParams dark;
    NUShadingParams bright;
    QImage darkImage = indexed8(3, 1, {0});
    QImage darkMean = meanImageFor(darkImage);
    QVERIFY(dark.update(darkMean, darkImage, +1));
    // Dark map 0 everywhere: a zero dark value gives a non-positive code for any non-negative
    // target.
    dark.makeNUCDark();

    // Dark-corrected values 0, 50 and 250 with a mean of 100: gains 2.0 (zero), 2.0 (200 / 50
    // clamped) and 1.0 (0.8 raised).
    QImage brightImage = indexed8(3, 1, {0, 50, 250});
    QImage brightMean = meanImageFor(brightImage);
    QVERIFY(bright.update(brightMean, brightImage, +1));
    // Gain factor 2.0 makes the target twice the mean corrected value, 200.
    bright.updateTargetParam(2.0f, 16);
    // Without a dark map no gain map is made.
    QVERIFY(!bright.makeNUCBright(nullptr));
    QVERIFY(bright.makeNUCBright(dark.getMapBuffer()));
    const std::vector<float> first(bright.getMapBuffer(), bright.getMapBuffer() + 3);
    QCOMPARE(first, (std::vector<float>{2.0f, 2.0f, 1.0f}));
    // Making the map a second time must give the same gains, so the bright means are not changed
    // by the first call.
    QVERIFY(bright.makeNUCBright(dark.getMapBuffer()));
    QCOMPARE(std::vector<float>(bright.getMapBuffer(), bright.getMapBuffer() + 3), first);
    QCOMPARE(bright.getMeanBuffer()[2], 250.0f); // the running mean is left as it was

    NUShadingParams empty;
    // A set with no frames cannot make a gain map.
    QVERIFY(!empty.makeNUCBright(dark.getMapBuffer()));
}

void TestNUShadingParams::binMapWords()
{
    // Pixel 0: dark map 2.25, gain 1.5 -> 0x2600. Pixel 1: dark map 2.25, gain 1.0 -> 0x2400.
    NUShadingParams dark;
    NUShadingParams bright;
    QImage mean;
    for (int v : {6, 6, 6, 7}) {
        QImage image = indexed8(2, 1, {v});
        if (mean.isNull())
            mean = meanImageFor(image);
        QVERIFY(dark.update(mean, image, +1));
    }
    dark.makeNUCDark();
    QImage brightMean;
    for (int k = 0; k < 4; ++k) {
        QImage image = indexed8(2, 1, {k == 3 ? 103 : 102, k == 3 ? 203 : 202});
        if (brightMean.isNull())
            brightMean = meanImageFor(image);
        QVERIFY(bright.update(brightMean, image, +1));
    }
    bright.updateTargetParam(1.0f, 16);
    QVERIFY(bright.makeNUCBright(dark.getMapBuffer()));
    // Filled with 0xAAAA so the check shows that every word was written.
    std::vector<uint16_t> words(2, 0xAAAA);
    packBinMap(dark, bright, 8, words.data());
    QCOMPARE(words, (std::vector<uint16_t>{0x2600, 0x2400}));

    // Gain 1.1 (single precision) gives gain code 102.
    NUShadingParams flat;
    QImage flatImage = indexed8(2, 1, {100});
    QImage flatMean = meanImageFor(flatImage);
    QVERIFY(flat.update(flatMean, flatImage, +1));
    NUShadingParams zeroDark;
    QImage zeroImage = indexed8(2, 1, {0});
    QImage zeroMean = meanImageFor(zeroImage);
    QVERIFY(zeroDark.update(zeroMean, zeroImage, +1));
    zeroDark.makeNUCDark();
    flat.updateTargetParam(1.1f, 16);
    QVERIFY(flat.makeNUCBright(zeroDark.getMapBuffer()));
    packBinMap(zeroDark, flat, 8, words.data());
    // Dark map 0, so offset code 0, and the flat bright gives gain 110 / 100 = 1.1.
    QCOMPARE(words, (std::vector<uint16_t>{102, 102}));

    // Largest word: offset code 63 and gain code 1023 (gain 2.0).
    NUShadingParams highDark;
    QImage highImage = indexed8(1, 1, {100});
    QImage highMean = meanImageFor(highImage);
    QVERIFY(highDark.update(highMean, highImage, +1));
    highDark.makeNUCDark();
    NUShadingParams sameBright;
    QImage sameMean;
    for (int v : {15, 16, 16, 16}) {
        QImage image = indexed8(1, 1, {v});
        if (sameMean.isNull())
            sameMean = meanImageFor(image);
        QVERIFY(sameBright.update(sameMean, image, +1));
    }
    QVERIFY(sameBright.makeNUCBright(highDark.getMapBuffer()));
    uint16_t word = 0;
    packBinMap(highDark, sameBright, 8, &word);
    QCOMPARE(word, uint16_t(0xFFFF));

    // 16-bit scale: a dark map value of 36 is offset code 9.
    NUShadingParams dark16;
    QImage d16 = gray16(1, 1, {100});
    QImage d16Mean = meanImageFor(d16);
    QVERIFY(dark16.update(d16Mean, d16, +1));
    dark16.makeNUCDark16();
    NUShadingParams bright16;
    QImage b16 = gray16(1, 1, {5000});
    QImage b16Mean = meanImageFor(b16);
    QVERIFY(bright16.update(b16Mean, b16, +1));
    bright16.updateTargetParam(1.0f, 16);
    QVERIFY(bright16.makeNUCBright(dark16.getMapBuffer()));
    packBinMap(dark16, bright16, 16, &word);
    QCOMPARE(word, uint16_t(9 << 10));

    // Without a dark map nothing is written.
    NUShadingParams noMap;
    // A set that has made no dark map leaves the output untouched.
    word = 0x1234;
    packBinMap(noMap, bright16, 16, &word);
    QCOMPARE(word, uint16_t(0x1234));
}

// A gain map is made from the dark map of its generation and the bright images of that moment,
// whatever happens to either set afterwards.
void TestNUShadingParams::mapsStayAsMadeWhenTheSetsChange()
{
    const int w = 11, h = 3;
    QRandomGenerator rng(77);
    NUShadingParams dark, bright;
    NaiveSet naiveDark, naiveBright;
    QImage darkMean, brightMean;
    // A failed QVERIFY returns from this lambda only, as with addAll.
    auto add = [&](NUShadingParams& set, NaiveSet& naive, QImage& mean, int low, int high) {
        QImage image = randomImage(QImage::Format_Indexed8, w, h, rng, low, high);
        if (mean.isNull())
            mean = meanImageFor(image);
        QVERIFY(set.update(mean, image, +1));
        naive.add(image, +1);
    };
    for (int k = 0; k < 3; ++k) {
        add(dark, naiveDark, darkMean, 0, 30);
        add(bright, naiveBright, brightMean, 60, 255);
    }
    dark.makeNUCDark();
    QVERIFY(bright.makeNUCBright(dark));
    // Neither set got updateTargetParam, so the reference's target 16 and factor 1.1 are what the
    // test expects as defaults.
    const std::vector<float> darkMap = naiveDarkMap(naiveDark, false, 16);
    const std::vector<float> gains = naiveGainMap(naiveBright, darkMap, 1.1f);

    // Another bright image leaves the gain map as it was.
    add(bright, naiveBright, brightMean, 60, 255);
    std::vector<uint16_t> words(gains.size());
    packBinMap(dark, bright, 8, words.data());
    QCOMPARE(words, naiveWords(darkMap, gains, false));

    // A new dark map: the words take its offsets and the gains made before.
    QVERIFY(bright.makeNUCBright(dark));
    const std::vector<float> newGains = naiveGainMap(naiveBright, darkMap, 1.1f);
    // The dark set changes after the gains were made; the new dark map supplies the offsets while
    // the gains stay as made.
    add(dark, naiveDark, darkMean, 0, 30);
    dark.makeNUCDark();
    const std::vector<float> newDarkMap = naiveDarkMap(naiveDark, false, 16);
    packBinMap(dark, bright, 8, words.data());
    QCOMPARE(words, naiveWords(newDarkMap, newGains, false));
    QCOMPARE(std::vector<float>(bright.getMapBuffer(), bright.getMapBuffer() + gains.size()),
             newGains);
}

// Runs the test class with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestNUShadingParams)
#include "tst_nushadingparams.moc"
