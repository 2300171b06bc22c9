#pragma once
// The yardstick of the assistants' speed benchmarks: a plain copy of an image's bytes.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cstring>
#include <vector>

inline void runPlainCopy(benchmark::State& state, const QImage& image)
{
    std::vector<uchar> target(size_t(image.sizeInBytes()));
    for (auto _ : state) {
        std::memcpy(target.data(), image.constBits(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * image.sizeInBytes());
}
