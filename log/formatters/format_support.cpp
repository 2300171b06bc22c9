#include "format_support.h"

#include "../TimeText.h"

#include <spdlog/details/os.h>

#include <atomic>
#include <ctime>

namespace Log {
namespace formatters {
namespace support {

namespace {
std::atomic<ClockFn> g_clock{nullptr};

void appendTwo(spdlog::memory_buf_t& dest, int value)
{
    dest.push_back(static_cast<char>('0' + value / 10 % 10));
    dest.push_back(static_cast<char>('0' + value % 10));
}
}  // namespace

TimePoint now()
{
    const ClockFn clock = g_clock.load(std::memory_order_acquire);
    return clock ? clock() : std::chrono::system_clock::now();
}

void setClockForTesting(ClockFn clock) { g_clock.store(clock, std::memory_order_release); }

void appendInt(spdlog::memory_buf_t& dest, long long value)
{
    const fmt::format_int text(value);
    dest.append(text.data(), text.data() + text.size());
}

void appendUInt(spdlog::memory_buf_t& dest, unsigned long long value)
{
    const fmt::format_int text(value);
    dest.append(text.data(), text.data() + text.size());
}

void appendPadded(spdlog::memory_buf_t& dest, unsigned long long value, int width)
{
    const fmt::format_int text(value);
    for (int i = static_cast<int>(text.size()); i < width; ++i)
        dest.push_back('0');
    dest.append(text.data(), text.data() + text.size());
}

namespace {
// Whole seconds and the non-negative sub-second remainder in nanoseconds (floor division, so
// times before the epoch still split correctly).
void splitTime(TimePoint time, std::time_t& seconds, long long& nanos)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    long long secs = ns / 1000000000LL;
    long long rest = ns % 1000000000LL;
    if (rest < 0) {
        rest += 1000000000LL;
        --secs;
    }
    seconds = static_cast<std::time_t>(secs);
    nanos = rest;
}
}  // namespace

void appendIsoUtc(spdlog::memory_buf_t& dest, TimePoint time)
{
    timetext::appendUtcDateTime(time, dest);
    dest.push_back('Z');
}

void appendEpochMillis(spdlog::memory_buf_t& dest, TimePoint time)
{
    std::time_t seconds;
    long long nanos;
    splitTime(time, seconds, nanos);
    appendInt(dest, static_cast<long long>(seconds));
    dest.push_back('.');
    appendPadded(dest, static_cast<unsigned long long>(nanos / 1000000), 3);
}

void appendTimeOfDay(spdlog::memory_buf_t& dest, const struct tm& time)
{
    appendTwo(dest, time.tm_hour);
    dest.push_back(':');
    appendTwo(dest, time.tm_min);
    dest.push_back(':');
    appendTwo(dest, time.tm_sec);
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
    return localtime_r(&seconds, &out) != nullptr;
}

int processId() { return spdlog::details::os::pid(); }

}  // namespace support
}  // namespace formatters
}  // namespace Log
