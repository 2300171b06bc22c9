#pragma once
// UTC time texts with nanoseconds (fmt 9 formats time points in local time and whole seconds).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Log {
namespace timetext {

using TimePoint = std::chrono::system_clock::time_point;

// Whole seconds since the epoch and the non-negative nanoseconds within that second (floor
// division, so times before the epoch split correctly too).
void splitSeconds(TimePoint time, std::int64_t& seconds, std::int64_t& nanos);

// "HH:MM:SS.nnnnnnnnn"
constexpr std::size_t kUtcTimeOfDayLength = 18;
void formatUtcTimeOfDay(TimePoint time, char* out);
std::string utcTimeOfDay(TimePoint time);

// "YYYY-MM-DDTHH:MM:SS.nnnnnnnnn" (no zone letter; callers append "Z"). Years are clamped to 0..9999.
constexpr std::size_t kUtcDateTimeLength = 29;
void formatUtcDateTime(TimePoint time, char* out);
std::string utcDateTime(TimePoint time);

// Appends to any buffer with append(const char*, const char*) (fmt and spdlog buffers).
template <typename Buffer>
void appendUtcTimeOfDay(TimePoint time, Buffer& out)
{
    char text[kUtcTimeOfDayLength];
    formatUtcTimeOfDay(time, text);
    out.append(text, text + kUtcTimeOfDayLength);
}

template <typename Buffer>
void appendUtcDateTime(TimePoint time, Buffer& out)
{
    char text[kUtcDateTimeLength];
    formatUtcDateTime(time, text);
    out.append(text, text + kUtcDateTimeLength);
}

}  // namespace timetext
}  // namespace Log
