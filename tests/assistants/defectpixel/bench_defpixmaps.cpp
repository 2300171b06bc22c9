// Speed of the defect lists at their largest: a text map at the largest camera limit
// (1,048,576 entries) loaded and classified, beside reading the same file; and Generate Map
// with its classification on the widest simulated sensor (5120 x 5120, 1 % of its pixels
// defective), beside a plain copy of the same image. Classification uses the default table.
#include "defectpixelparams.h"
#include "defmatchtable.h"
#include "defpixtextmap.h"
#include "rvsettings.h"

#include "../ImageCopyBenchmark.h"
#include "../../BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned kCameraLimit = 1u << 20;
const int kWidth = benchmarkSize(5120, 128);
const int kHeight = benchmarkSize(5120, 128);
// Entries of the text map: as many as the camera takes.
const unsigned kEntries = benchmarkSize(kCameraLimit, 4096u);

const DefMatchTable& defaultTable()
{
    static const DefMatchTable table = [] {
        DefMatchTable t;
        t.read(RVKSettings::getInstance()->deffMatch);
        return t;
    }();
    return table;
}

// A map of kEntries distinct positions on the sensor in random order, typed 101 to 113.
const QString& mapFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("limit.txt");
        QRandomGenerator rng(11);
        std::vector<bool> taken(size_t(kWidth) * kHeight);
        // Built without an allocation per line, which the sanitizer builds would make slow.
        std::string text;
        text.reserve(size_t(kEntries) * 16);
        char line[40];
        for (unsigned n = 0; n < kEntries;) {
            const uint32_t x = rng.bounded(kWidth);
            const uint32_t y = rng.bounded(kHeight);
            if (taken[size_t(y) * kWidth + x])
                continue;
            taken[size_t(y) * kWidth + x] = true;
            const int length = std::snprintf(line, sizeof line, "%u;%u;%u\n", x, y,
                                             101 + rng.bounded(13));
            text.append(line, size_t(length));
            ++n;
        }
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size()))
            != qint64(text.size()))
            std::abort();
        return p;
    }();
    return path;
}

// A dark-like mean with 1 % hot pixels, every one of them a defect at threshold 16.
const QImage& mean()
{
    static const QImage image = [] {
        QImage m(kWidth, kHeight, QImage::Format_Grayscale8);
        QRandomGenerator rng(7);
        for (int y = 0; y < kHeight; ++y) {
            uchar* row = m.scanLine(y);
            for (int x = 0; x < kWidth; ++x)
                row[x] = rng.bounded(100) == 0 ? uchar(200) : uchar(20 + rng.bounded(4));
        }
        return m;
    }();
    return image;
}

void BM_ReadMapFile(benchmark::State& state)
{
    const QString& path = mapFile();
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        const QByteArray text = file.readAll();
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// range(0): 1 = classified after loading (revision 4 or chunk id 4100), 0 = loaded only.
void BM_LoadMap(benchmark::State& state)
{
    const QString& path = mapFile();
    const DefMatchTable& table = defaultTable();
    const bool classify = state.range(0) != 0;
    std::unique_ptr<t_defpix[]> list(new t_defpix[kCameraLimit]());
    unsigned count = 0;
    for (auto _ : state) {
        count = 0;
        if (readTextMap(path, list.get(), count, kCameraLimit) != TextMapFault::None)
            std::abort();
        if (classify)
            table.classify(list.get(), count);
        benchmark::ClobberMemory();
    }
    state.counters["entries"] = count;
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

void BM_CopyImage(benchmark::State& state)
{
    runPlainCopy(state, mean());
}

// Generate Map as the panel runs it for a dark mean, then the classification.
void BM_GenerateMap(benchmark::State& state)
{
    const QImage& image = mean();
    const DefMatchTable& table = defaultTable();
    DefectPixelParams dark;
    std::unique_ptr<t_defpix[]> list(new t_defpix[kCameraLimit]());
    unsigned count = 0;
    for (auto _ : state) {
        if (!dark.localThreshold(image, true))
            std::abort();
        scanDefectMasks(&dark, nullptr, kWidth, kHeight, list.get(), count, kCameraLimit);
        table.classify(list.get(), count);
        benchmark::ClobberMemory();
    }
    state.counters["defects"] = count;
    state.SetBytesProcessed(int64_t(state.iterations()) * image.sizeInBytes());
}

} // namespace

BENCHMARK(BM_ReadMapFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateMap)->Unit(benchmark::kMillisecond);
