// A 16 MiB file up to the camera and back through the 64 KiB file protocol.

#include "../BenchmarkSmoke.h"
#include "SdkTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace sdktest;

static void BM_FileRoundTrip16MiB(benchmark::State& state) {
    auto& system = KstCPP::KstSystem::GetInstance();
    if (system.Startup() != KstErrorSuccess) {
        state.SkipWithError("camera system did not start");
        return;
    }
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    if (!camera) {
        state.SkipWithError("camera did not open");
        return;
    }
    // Four chunks in the suite's smoke run.
    const std::vector<uint8_t> bytes = Pattern(benchmarkSize(16u << 20, 4u << 16), 1);
    std::vector<uint8_t> back;
    for (auto _ : state) {
        if (Upload(*camera, "Userfile", "bench.bin", bytes) != KstErrorSuccess ||
            Download(*camera, "Userfile", "bench.bin", back) != KstErrorSuccess || back != bytes) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    // Each iteration sends the file up and reads it back, so it counts twice the file size. Three
    // iterations at 16 MiB report 3 * 2 * 16,777,216 = 100,663,296 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * static_cast<int64_t>(bytes.size()));
    camera->Close();
    system.Shutdown();
}
BENCHMARK(BM_FileRoundTrip16MiB)->Unit(benchmark::kMillisecond);
