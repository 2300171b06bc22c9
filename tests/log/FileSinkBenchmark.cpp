// A record with three fields through the file sink, beside spdlog alone writing the same line.

#include "log/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

std::string benchmarkFile(const char* name)
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/" + name;
}

void LogMessageThroughFileSink(benchmark::State& state)
{
    Log::Configuration configuration;
    configuration.appName = "KstNUC";
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::File);
    configuration.filePath = benchmarkFile("kstlog-benchmark.log");
    configuration.level = Log::Level::Info;
    if (!Log::configure(configuration)) {
        state.SkipWithError("configuration failed");
        return;
    }
    std::uint32_t width = 640;
    for (auto _ : state)
        Log::Message("AddImg", Log::Level::Info)("Function", "AddImage")("width", width)("height", 480u)("returned");
}
BENCHMARK(LogMessageThroughFileSink);

// The same line from spdlog alone: the columnar layout as a pattern, the fields formatted by fmt.
void SpdlogAloneThroughFileSink(benchmark::State& state)
{
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(benchmarkFile("spdlog-benchmark.log"), true);
    spdlog::logger logger("KstNUC", sink);
    logger.set_pattern("[%H:%M:%S.%F] [%L] [P=%-6P T=%-6t] [KstNUC/AddImg]        %v", spdlog::pattern_time_type::utc);
    std::uint32_t width = 640;
    for (auto _ : state)
        logger.info("returned [Function={} height={} width={}]", "AddImage", 480u, width);
}
BENCHMARK(SpdlogAloneThroughFileSink);

}  // namespace
