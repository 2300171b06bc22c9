/*
 * Implements the shared writers on top of a replaceable clock: now() reads the function pointer
 * published by setClockForTesting, and the time writers turn a time point into text directly in
 * spdlog's buffer. appendBracketedFields walks the context fields through
 * ThreadContext::forEachField, so what it prints depends on the calling thread.
 */
#include "format_support.h"

#include "../ThreadContext.h"
#include "../TimeText.h"

#include <spdlog/details/os.h>

#include <atomic>
#include <ctime>

namespace Log {
namespace formatters {
namespace support {

namespace {
// Null means the system clock; it is atomic so a test can swap the clock while other threads are
// logging.
std::atomic<ClockFn> g_clock{nullptr};
}  // namespace

TimePoint now()
{
    // The acquire load pairs with the release store in setClockForTesting.
    const ClockFn clock = g_clock.load(std::memory_order_acquire);
    return clock ? clock() : std::chrono::system_clock::now();
}

void setClockForTesting(ClockFn clock) { g_clock.store(clock, std::memory_order_release); }

void appendIsoUtc(spdlog::memory_buf_t& dest, TimePoint time)
{
    timetext::appendUtcDateTime(time, dest);
    dest.push_back('Z');
}

void appendEpochMillis(spdlog::memory_buf_t& dest, TimePoint time)
{
    std::int64_t seconds;
    std::int64_t nanos;
    timetext::splitSeconds(time, seconds, nanos);
    fmt_helper::append_int(seconds, dest);
    dest.push_back('.');
    // Dividing the sub-second nanoseconds by a million keeps whole milliseconds: 123456789 ns
    // gives 123, and 5000000 ns is padded to "005".
    fmt_helper::pad3(static_cast<std::uint32_t>(nanos / 1000000), dest);
}

void appendTimeOfDay(spdlog::memory_buf_t& dest, const struct tm& time)
{
    fmt_helper::pad2(time.tm_hour, dest);
    dest.push_back(':');
    fmt_helper::pad2(time.tm_min, dest);
    dest.push_back(':');
    fmt_helper::pad2(time.tm_sec, dest);
}

const char* monthAbbrev(int month0)
{
    static const char* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return (month0 >= 0 && month0 < 12) ? names[month0] : "???";
}

bool localTime(TimePoint time, struct tm& out)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // localtime_r fills the caller's struct rather than a shared static one; it returns null on
    // failure, which becomes false.
    return localtime_r(&seconds, &out) != nullptr;
}

int processId() { return spdlog::details::os::pid(); }

void appendBracketedFields(spdlog::memory_buf_t& dest)
{
    bool first = true;
    internal::ThreadContext::forEachField([&](const std::string& key, const std::string& value) {
        // The first field opens the bracket and later fields get a separating space, so fields a=1
        // and b=2 give " [a=1 b=2]".
        fmt_helper::append_string_view(first ? " [" : " ", dest);
        first = false;
        fmt_helper::append_string_view(key, dest);
        dest.push_back('=');
        fmt_helper::append_string_view(value, dest);
    });
    // If first is still true, no field was written, so no closing bracket is added and the buffer
    // is left unchanged.
    if (!first)
        dest.push_back(']');
}

}  // namespace support
}  // namespace formatters
}  // namespace Log
