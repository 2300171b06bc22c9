#pragma once
// Severity of a record. The numbers are spdlog's level numbers, so a level passes to spdlog as is.

#include <cstdint>

namespace Log {

enum class Level : std::int32_t {
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
    Fatal = 5,
    Off = 6,  // switches a logger off; never given to a record
};

}  // namespace Log
