// A local file up into a simulated camera and back (RVCamera::UploadLocalFile, then
// RVCamera::DownloadDeviceFile), beside a plain copy of the same bytes up and down in the same
// iteration: "vs_copy" is how many times longer the round trip takes than the two copies.
#include "SimCameras.h"
#include "rvcamera.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// One mebibyte, used both as the size of each block the pattern writer fills and as the unit of
// the benchmark argument, so Arg(256) means 256 * 2^20 bytes.
constexpr qint64 kMiB = 1 << 20;

// Writes `size` bytes in one-MiB blocks, each byte taken from its absolute offset p as p*7 +
// p/251, so no two blocks are alike. The last block is cut to what remains: 2.5 MiB gives two
// whole blocks and half of a third. Returns false once a write fails; a size of zero leaves an
// empty file and returns true.
bool writePattern(const std::string& path, qint64 size)
{
    std::vector<char> block(static_cast<size_t>(kMiB));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (qint64 done = 0; done < size && out; done += kMiB) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char((size_t(done) + i) * 7 + (size_t(done) + i) / 251);
        out.write(block.data(), std::streamsize(std::min<qint64>(kMiB, size - done)));
    }
    return bool(out);
}

void plainCopy(const std::string& from, const std::string& to)
{
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_CameraRoundTrip(benchmark::State& state)
{
    const qint64 size = state.range(0) * kMiB;
    SimSession session;
    SimModel model;
    model.streamProtocol = "TCP";
    // The simulated device is given four times the file size as capacity, more than the one file
    // that each iteration uploads under the same name.
    model.capacity = quint64(4 * size);
    model.files = "<File entry=\"UserFiles\" list=\"true\" modes=\"ReadWrite\"/>";
    const QString extended = SimCameras::add("BENCH-1", model);
    std::unique_ptr<RVCamera> camera(extended.isEmpty() ? nullptr : session.manager.Open(extended));
    const std::string folder = session.sim.dir.path().toStdString();
    const std::string source = folder + "/source.bin";
    // Without a camera (an empty extended ID opens none) or without the source file, the run is
    // marked as errored before any iteration.
    if (!camera || !writePattern(source, size)) {
        state.SkipWithError("no camera or no local file");
        return;
    }
    const std::string down = folder + "/down.bin";
    const std::string copyUp = folder + "/copy-up.bin";
    const std::string copyDown = folder + "/copy-down.bin";

    double copying = 0;
    double transferring = 0;
    // Only the round trip is reported as the iteration time (the benchmark uses manual time); the
    // two copies are timed apart and feed only the counters below.
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        long written = 0;
        long read = 0;
        const bool ok = camera->UploadLocalFile("bench.bin", source.c_str(), "UserFiles", &written) &&
                        camera->DownloadDeviceFile(down.c_str(), "bench.bin", "UserFiles", &read);
        const double roundTrip = seconds(start);
        // A short count in either direction ends the run as an error, so only complete transfers
        // are timed.
        if (!ok || written != size || read != size) {
            state.SkipWithError("transfer failed");
            break;
        }
        start = std::chrono::steady_clock::now();
        plainCopy(source, copyUp);
        plainCopy(copyUp, copyDown);
        const double copy = seconds(start);
        state.SetIterationTime(roundTrip);
        transferring += roundTrip;
        copying += copy;
    }
    // `copying` stays 0 when no iteration completed, which keeps the ratio from dividing by zero.
    // With 3 iterations, 0.6 s of copies and 1.8 s of transfers, copy_ms is 200 and vs_copy is 3.
    if (copying > 0) {
        state.counters["copy_ms"] = 1000 * copying / double(state.iterations());
        state.counters["vs_copy"] = transferring / copying;
    }
    // Each iteration moves the file once up and once down, hence twice `size` bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * size);
    // The camera is released before the files in its session folder are deleted.
    camera.reset();
    for (const std::string& path : {source, down, copyUp, copyDown})
        std::remove(path.c_str());
}

} // namespace

// Sizes in MiB; the test run takes the smallest once.
BENCHMARK(BM_CameraRoundTrip)->ArgName("MiB")->Arg(1)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond);
