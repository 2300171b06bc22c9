// Speed of the library's per-pixel work on a 25-megapixel Mono16 frame, each measured next to
// a plain pass over the same bytes in the same run:
//   KstNUCProcess                  vs Copy
//   KstNUCAddImage (continuing)    vs Copy
//   KstNUCGetIdealValue            vs Copy
//   KstNUCWriteImageToFile (PGM)   vs WriteCall (one write of the same bytes)
// Copy's 50 MB source partly stays in a large last-level cache between iterations, which the
// operations' inputs (three frames, or a frame and the 100 MB of sums) cannot. Fair baselines
// beside it:
//   CopyCold        the same copy from a source last touched two iterations ago (not cached)
//   StoreCopy       the same copy with ordinary stores, which read each destination line
//                   first: memcpy streams its stores past the cache and moves a third less
//   ThreeInputPass  reads the three frames and writes a fourth: the correction's traffic floor
//   AverageTraffic  reads a frame, reads and writes the 32-bit sums, writes the mean: the
//                   running average's traffic floor

#include "../BenchmarkSmoke.h"

#include <KstNUC.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const uint32_t kWidth = benchmarkSize(5000u, 64u);
const uint32_t kHeight = benchmarkSize(5000u, 64u);
const uint64_t kPixels = uint64_t{kWidth} * kHeight;

struct Data {
    KstNUCFrame dark{}, bright{}, source{}, output{}, average{};
    uint32_t darkIdeal = 0, brightIdeal = 0;
    std::string pgmPath, rawPath;

    Data()
    {
        for (KstNUCFrame* frame : {&dark, &bright, &source, &output, &average})
            KstNUCFrameInit(kWidth, kHeight, KstNUCPixelFormatMono16, frame);
        std::mt19937 random(1);
        auto* d = static_cast<uint16_t*>(dark.imageData);
        auto* b = static_cast<uint16_t*>(bright.imageData);
        auto* s = static_cast<uint16_t*>(source.imageData);
        for (uint64_t i = 0; i < kPixels; ++i) {
            const uint32_t r = random();
            d[i] = static_cast<uint16_t>(900 + (r & 0xFF));
            b[i] = static_cast<uint16_t>(40000 + ((r >> 8) & 0xFFF));
            s[i] = static_cast<uint16_t>(r >> 16);
        }
        KstNUCGetIdealValue(&dark, &darkIdeal);
        KstNUCGetIdealValue(&bright, &brightIdeal);
        std::memset(output.imageData, 1, output.bufferSize);
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/nuclib_bench." + std::to_string(getpid());
        pgmPath = base + ".pgm";
        rawPath = base + ".raw";
    }
    ~Data()
    {
        unlink(pgmPath.c_str());
        unlink(rawPath.c_str());
    }
};

Data& data()
{
    static Data instance;
    return instance;
}

void setBytes(benchmark::State& state, uint64_t bytes) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes)); }

void Copy(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        std::memcpy(d.output.imageData, d.source.imageData, d.source.bufferSize);
        benchmark::ClobberMemory();
    }
    setBytes(state, d.source.bufferSize);
}

void CopyCold(benchmark::State& state)
{
    Data& d = data();
    const KstNUCFrame* sources[] = {&d.dark, &d.bright, &d.source};
    uint64_t turn = 0;
    for (auto _ : state) {
        std::memcpy(d.output.imageData, sources[turn++ % 3]->imageData, d.source.bufferSize);
        benchmark::ClobberMemory();
    }
    setBytes(state, d.source.bufferSize);
}

void StoreCopy(benchmark::State& state)
{
    Data& d = data();
    const auto* s = static_cast<const uint16_t*>(d.source.imageData);
    auto* o = static_cast<uint16_t*>(d.output.imageData);
    uint16_t zero = 0;
    benchmark::DoNotOptimize(zero);  // keeps the loop from becoming a memcpy call
    for (auto _ : state) {
        for (uint64_t i = 0; i < kPixels; ++i)
            o[i] = static_cast<uint16_t>(s[i] | zero);
        benchmark::ClobberMemory();
    }
    setBytes(state, d.source.bufferSize);
}

void Process(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        if (KstNUCProcess(&d.dark, d.darkIdeal, &d.bright, d.brightIdeal, &d.source, &d.output) != KstNUCErrorSuccess)
            state.SkipWithError("KstNUCProcess failed");
        benchmark::ClobberMemory();
    }
    setBytes(state, d.source.bufferSize);
}

void ThreeInputPass(benchmark::State& state)
{
    Data& d = data();
    const auto* a = static_cast<const uint16_t*>(d.dark.imageData);
    const auto* b = static_cast<const uint16_t*>(d.bright.imageData);
    const auto* s = static_cast<const uint16_t*>(d.source.imageData);
    auto* o = static_cast<uint16_t*>(d.output.imageData);
    for (auto _ : state) {
        for (uint64_t i = 0; i < kPixels; ++i)
            o[i] = static_cast<uint16_t>(a[i] + b[i] + s[i]);
        benchmark::ClobberMemory();
    }
    setBytes(state, d.source.bufferSize);
}

void AddImage(benchmark::State& state)
{
    Data& d = data();
    d.average.averageCount = 0;
    KstNUCAddFrame(&d.source, &d.average);  // starts the average outside the measurement
    for (auto _ : state) {
        if (d.average.averageCount == 200) {  // stay within one average of at most 256 images
            state.PauseTiming();
            d.average.averageCount = 0;
            KstNUCAddFrame(&d.source, &d.average);
            state.ResumeTiming();
        }
        if (KstNUCAddFrame(&d.source, &d.average) != KstNUCErrorSuccess)
            state.SkipWithError("KstNUCAddFrame failed");
        benchmark::ClobberMemory();
    }
    setBytes(state, d.source.bufferSize);
}

void AverageTraffic(benchmark::State& state)
{
    Data& d = data();
    std::vector<uint32_t> sums(kPixels, 0);
    const auto* s = static_cast<const uint16_t*>(d.source.imageData);
    auto* a = static_cast<uint16_t*>(d.average.imageData);
    for (auto _ : state) {
        for (uint64_t i = 0; i < kPixels; ++i) {
            const uint32_t sum = sums[i] + s[i];
            sums[i] = sum;
            a[i] = static_cast<uint16_t>(sum >> 8);
        }
        benchmark::ClobberMemory();
    }
    setBytes(state, d.source.bufferSize);
}

void IdealValue(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        uint32_t ideal = 0;
        if (KstNUCGetIdealValue(&d.source, &ideal) != KstNUCErrorSuccess)
            state.SkipWithError("KstNUCGetIdealValue failed");
        benchmark::DoNotOptimize(ideal);
    }
    setBytes(state, d.source.bufferSize);
}

void WritePgm(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        if (KstNUCWriteImageToFile(d.pgmPath.c_str(), &d.source) != KstNUCErrorSuccess)
            state.SkipWithError("KstNUCWriteImageToFile failed");
    }
    setBytes(state, d.source.bufferSize);
}

void WriteCall(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        const int fd = open(d.rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, d.source.imageData, d.source.bufferSize) != ssize_t(d.source.bufferSize))
            state.SkipWithError("write failed");
        close(fd);
    }
    setBytes(state, d.source.bufferSize);
}

}  // namespace

BENCHMARK(Copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CopyCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StoreCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Process)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThreeInputPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AddImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AverageTraffic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IdealValue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WritePgm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteCall)->Unit(benchmark::kMillisecond)->UseRealTime();
