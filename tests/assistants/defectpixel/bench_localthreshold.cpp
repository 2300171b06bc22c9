// Speed of defect detection on an image of the widest simulated sensor (5120 x 5120) beside a
// plain copy of the same bytes.
#include "defectpixelparams.h"

#include "../ImageCopyBenchmark.h"
#include "../../BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QRandomGenerator>


namespace {

const int kWidth = benchmarkSize(5120, 128);
const int kHeight = benchmarkSize(5120, 128);

// A dark-like mean: low levels with a few hot pixels.
QImage makeMean()
{
    QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
    QRandomGenerator rng(7);
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x)
            row[x] = rng.bounded(1000) == 0 ? uchar(200 + rng.bounded(56))
                                            : uchar(20 + rng.bounded(8));
    }
    return image;
}

const QImage& mean()
{
    static const QImage image = makeMean();
    return image;
}

void BM_PlainCopy(benchmark::State& state)
{
    runPlainCopy(state, mean());
}

// range(0): 1 = absolute threshold (dark mean), 0 = relative threshold (bright mean).
void BM_LocalThreshold(benchmark::State& state)
{
    const QImage& image = mean();
    DefectPixelParams params;
    const bool absolute = state.range(0) != 0;
    for (auto _ : state) {
        const bool done = params.localThreshold(image, absolute);
        benchmark::DoNotOptimize(done);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * image.sizeInBytes());
}

} // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocalThreshold)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
