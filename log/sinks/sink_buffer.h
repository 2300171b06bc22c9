#pragma once

#include <spdlog/common.h>

namespace Log {
namespace sinks {

// The calling thread's reusable format buffer (room for 250 bytes inline, grown as needed and
// kept for the thread's lifetime), so sending a record allocates nothing once it has grown.
// One per sink kind, so a hook that logs again cannot overwrite another sink's line.
template <typename Sink>
spdlog::memory_buf_t& threadBuffer()
{
    static thread_local spdlog::memory_buf_t buffer;
    return buffer;
}

}  // namespace sinks
}  // namespace Log
