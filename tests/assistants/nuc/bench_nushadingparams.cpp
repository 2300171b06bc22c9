// Speed of the NUC map arithmetic on 5-megapixel images beside a plain copy of the same bytes,
// and on images of the largest simulated sensor beside decoding them from their PNG files.
#include "imagefingerprint.h"
#include "nucmapcontainer.h"
#include "nushadingparams.h"

#include "../ImageCopyBenchmark.h"
#include "../../BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QRandomGenerator>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

const int kWidth = benchmarkSize(2592, 64);
const int kHeight = benchmarkSize(1944, 48);

QImage makeImage(bool sixteen, quint32 seed)
{
    QImage image(kWidth, kHeight, sixteen ? QImage::Format_Grayscale16 : QImage::Format_Indexed8);
    if (!sixteen) {
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, i, i));
        image.setColorTable(table);
    }
    QRandomGenerator rng(seed);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int i = 0; i < image.bytesPerLine() / 4; ++i)
            row[i] = rng.generate();
    }
    return image;
}

QImage makeMean(bool sixteen)
{
    QImage mean(kWidth, kHeight, sixteen ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8);
    mean.fill(0);
    return mean;
}

void BM_PlainCopy(benchmark::State& state)
{
    runPlainCopy(state, makeImage(state.range(0) == 16, 1));
}

// A set of this many images takes one more image, or gives one back: the cost of one step
// does not depend on how long the benchmark runs.
constexpr int kSetSize = 16;

struct ImageSet
{
    explicit ImageSet(bool sixteen, quint32 seed = 2)
        : image(makeImage(sixteen, seed))
        , mean(makeMean(sixteen))
    {
        for (int k = 0; k < kSetSize; ++k) {
            QImage other = makeImage(sixteen, seed * 100 + quint32(k));
            params.update(mean, other, +1);
        }
    }
    QImage image;
    QImage mean;
    NUShadingParams params;
};

void BM_AddImage(benchmark::State& state)
{
    ImageSet set(state.range(0) == 16);
    for (auto _ : state) {
        if (!set.params.update(set.mean, set.image, +1))
            state.SkipWithError("update failed");
        state.PauseTiming();
        set.params.update(set.mean, set.image, -1);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * set.image.sizeInBytes());
}

void BM_RemoveImage(benchmark::State& state)
{
    ImageSet set(state.range(0) == 16);
    for (auto _ : state) {
        state.PauseTiming();
        set.params.update(set.mean, set.image, +1);
        state.ResumeTiming();
        if (!set.params.update(set.mean, set.image, -1))
            state.SkipWithError("update failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * set.image.sizeInBytes());
}

// A change to both sets that leaves their means as they were but drops everything derived from
// them, as adding and removing an image in the panel does.
void changeSets(ImageSet& dark, ImageSet& bright)
{
    for (ImageSet* set : {&dark, &bright}) {
        set->params.update(set->mean, set->image, +1);
        set->params.update(set->mean, set->image, -1);
    }
}

// Offset map, gain map and the packed map words, as "Generate NUC Map" and a save or upload do.
void BM_GenerateMap(benchmark::State& state)
{
    const bool sixteen = state.range(0) == 16;
    ImageSet dark(sixteen, 5);
    ImageSet bright(sixteen, 6);
    std::vector<uint16_t> words(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        // Each generation follows changes to the sets: nothing derived from the means is kept.
        state.PauseTiming();
        changeSets(dark, bright);
        state.ResumeTiming();
        if (sixteen)
            dark.params.makeNUCDark16();
        else
            dark.params.makeNUCDark();
        if (!bright.params.makeNUCBright(dark.params))
            state.SkipWithError("bright map failed");
        packBinMap(dark.params, bright.params, sixteen ? 16 : 8, words.data());
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bright.image.sizeInBytes());
}

// The panel takes each image's fingerprint when it adds it and again before it removes it.
void BM_Fingerprint(benchmark::State& state)
{
    const QImage image = makeImage(state.range(0) == 16, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(imageFingerprint(image));
    state.SetBytesProcessed(int64_t(state.iterations()) * image.sizeInBytes());
}

// The steps of a generation alone: 0 the offset map, 1 the gain map, 2 the map words.
void BM_GenerateStep(benchmark::State& state)
{
    const bool sixteen = state.range(0) == 16;
    const int step = int(state.range(1));
    ImageSet dark(sixteen, 5);
    ImageSet bright(sixteen, 6);
    std::vector<uint16_t> words(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        state.PauseTiming();
        changeSets(dark, bright);
        if (step > 0)
            sixteen ? dark.params.makeNUCDark16() : dark.params.makeNUCDark();
        if (step > 1)
            bright.params.makeNUCBright(dark.params);
        state.ResumeTiming();
        if (step == 0)
            sixteen ? dark.params.makeNUCDark16() : dark.params.makeNUCDark();
        else if (step == 1)
            bright.params.makeNUCBright(dark.params);
        else
            packBinMap(dark.params, bright.params, sixteen ? 16 : 8, words.data());
        benchmark::DoNotOptimize(words.data());
    }
}

// A 16-bit flat-field frame of the largest simulated sensor as a camera gives it: shading that
// falls off towards the corners, and noise.
QImage flatField16(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_Grayscale16);
    QRandomGenerator rng(seed);
    const double cx = width / 2.0, cy = height / 2.0, r2 = cx * cx + cy * cy;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r2;
            row[x] = quint16(40000.0 * (1.0 - 0.4 * d2) + rng.bounded(512));
        }
    }
    return image;
}

// What a user notices: adding an image, taking it out and generating the map, each beside
// decoding the image from its PNG file, timed in the same iterations. The counters give each
// step's time in milliseconds and as a share of the decode.
void BM_AgainstPngDecode(benchmark::State& state)
{
    const int width = benchmarkSize(5120, 128), height = width; // HX-25M
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        flatField16(width, height, 7).save(&buffer, "PNG");
    }
    QImage image = QImage::fromData(png, "PNG");
    if (image.format() != QImage::Format_Grayscale16) {
        state.SkipWithError("the PNG does not decode to 16-bit grey");
        return;
    }
    NUShadingParams dark, bright;
    QImage darkMean(width, height, QImage::Format_Grayscale16);
    QImage brightMean(width, height, QImage::Format_Grayscale16);
    QImage darkImage = flatField16(width, height, 8).convertToFormat(QImage::Format_Grayscale16);
    dark.update(darkMean, darkImage, +1);
    bright.update(brightMean, image, +1);
    std::vector<uint16_t> words(size_t(width) * height);
    // The maps exist from an earlier generation, as when the user generates again.
    dark.makeNUCDark16();
    bright.makeNUCBright(dark);

    using Clock = std::chrono::steady_clock;
    double decode = 0, add = 0, remove = 0, generate = 0;
    auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        auto start = Clock::now();
        QImage decoded = QImage::fromData(png, "PNG");
        benchmark::DoNotOptimize(decoded.constBits());
        decode += since(start);
        start = Clock::now();
        if (!bright.update(brightMean, decoded, +1))
            state.SkipWithError("update failed");
        add += since(start);
        start = Clock::now();
        bright.update(brightMean, decoded, -1);
        remove += since(start);
        start = Clock::now();
        dark.makeNUCDark16();
        if (!bright.makeNUCBright(dark))
            state.SkipWithError("bright map failed");
        packBinMap(dark, bright, 16, words.data());
        benchmark::DoNotOptimize(words.data());
        generate += since(start);
    }
    const double n = double(state.iterations());
    state.counters["decode_ms"] = decode / n;
    state.counters["add_ms"] = add / n;
    state.counters["remove_ms"] = remove / n;
    state.counters["generate_ms"] = generate / n;
    state.counters["add/decode"] = add / decode;
    state.counters["remove/decode"] = remove / decode;
    state.counters["generate/decode"] = generate / decode;
}

void BM_BuildMapContainer(benchmark::State& state)
{
    const std::vector<uint16_t> words(size_t(kWidth) * kHeight, 0x2600);
    for (auto _ : state) {
        auto bytes = buildMapContainerBuffer(0x2001, kWidth, kHeight, words);
        benchmark::DoNotOptimize(bytes.data());
    }
}

} // namespace

BENCHMARK(BM_PlainCopy)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddImage)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveImage)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateMap)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fingerprint)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateStep)->ArgsProduct({{8, 16}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildMapContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgainstPngDecode)->Unit(benchmark::kMillisecond);
