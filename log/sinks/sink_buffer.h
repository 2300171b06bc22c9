#pragma once

#include "../ThreadLocal.h"

#include <spdlog/common.h>

#include <algorithm>

namespace Log {
namespace sinks {

// The calling thread's reusable format buffer (room for 250 bytes inline, grown as needed and
// kept for the thread's lifetime), so sending a record allocates nothing once it has grown.
// One per sink kind, so a hook that logs again cannot overwrite another sink's line.
template <typename Sink>
spdlog::memory_buf_t& threadBuffer()
{
    return internal::ThreadLocal<spdlog::memory_buf_t, Sink>::get();
}

// Ends a formatted line for a hook that takes a NUL-terminated text. A NUL inside the line
// (a record's text or value may hold one) is written as the two characters "\0", so the hook
// still gets the whole line.
inline void terminateForHook(spdlog::memory_buf_t& line)
{
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    if (std::find(begin, end, '\0') != end) {
        spdlog::memory_buf_t escaped;
        for (const char* c = begin; c != end; ++c) {
            if (*c == '\0') {
                escaped.push_back('\\');
                escaped.push_back('0');
            } else {
                escaped.push_back(*c);
            }
        }
        line.clear();
        line.append(escaped.data(), escaped.data() + escaped.size());
    }
    line.push_back('\0');
}

}  // namespace sinks
}  // namespace Log
