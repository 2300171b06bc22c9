#pragma once
// The test suite runs each benchmark once, only to show that it runs; ctest sets
// ROVIK_BENCHMARK_SMOKE for that run (cmake/RovikTesting.cmake). There a benchmark works on
// small inputs through the same code; run by hand it works on the sizes its figures are about.

#include <cstdlib>

inline bool benchmarkSmokeRun()
{
    return std::getenv("ROVIK_BENCHMARK_SMOKE") != nullptr;
}

// `full` run by hand, `smoke` in the suite's run.
template <typename T>
T benchmarkSize(T full, T smoke)
{
    return benchmarkSmokeRun() ? smoke : full;
}
