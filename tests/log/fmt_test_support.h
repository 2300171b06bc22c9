#pragma once
// Records with a fixed time and thread id, a fixed "now", and the thread context filled for one
// record, so each format can be compared with a golden line.

#include "log/ThreadContext.h"
#include "log/formatters/format_support.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>

#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>

namespace fmttest {

using Clock = std::chrono::system_clock;

// 2024-03-01T12:34:56.500Z
inline Clock::time_point recordTime()
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(1709296496500LL)));
}

// "now" for the formats that stamp the formatting time: 2024-03-01T12:34:57.123456789Z
inline Clock::time_point fixedNow()
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1709296497123456789LL)));
}

constexpr size_t kThreadId = 4242;

struct FixedClock {
    FixedClock() { Log::formatters::support::setClockForTesting(&fixedNow); }
    ~FixedClock() { Log::formatters::support::setClockForTesting(nullptr); }
};

// Fills the calling thread's context for one record.
struct Context {
    Context(std::initializer_list<std::pair<const char*, const char*>> fields)
    {
        Log::internal::ThreadContext::clear();
        for (const auto& field : fields)
            Log::internal::ThreadContext::put(field.first, field.second);
    }
    ~Context() { Log::internal::ThreadContext::clear(); }
};

inline spdlog::details::log_msg record(spdlog::level::level_enum level, spdlog::string_view_t text)
{
    spdlog::details::log_msg msg(recordTime(), spdlog::source_loc{}, "KstNUC", level, text);
    msg.thread_id = kThreadId;
    return msg;
}

inline std::string format(spdlog::formatter& formatter, const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t buffer;
    formatter.format(msg, buffer);
    return std::string(buffer.data(), buffer.size());
}

// The text between the colour range marks of the last formatted record.
inline std::string colored(spdlog::formatter& formatter, const spdlog::details::log_msg& msg)
{
    const std::string line = format(formatter, msg);
    return line.substr(msg.color_range_start, msg.color_range_end - msg.color_range_start);
}

// Replaces "{pid}" by this process's id.
inline std::string withPid(std::string text)
{
    const std::string pid = std::to_string(getpid());
    for (size_t at = text.find("{pid}"); at != std::string::npos; at = text.find("{pid}", at + pid.size()))
        text.replace(at, 5, pid);
    return text;
}

}  // namespace fmttest
