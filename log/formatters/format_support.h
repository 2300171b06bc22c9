#pragma once
// Small writers shared by the structured formatters: numbers, time stamps and the process id,
// appended straight into spdlog's buffer without temporary strings.

#include <spdlog/common.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <string>

namespace Log {
namespace formatters {

// What the formatters print about the running program; taken from the configuration when a
// formatter is built and copied by clone().
struct Identity {
    std::string hostname;
    std::string vendor;
    std::string appName;
    std::string appVersion;
    uint32_t syslogFacility = 1;
};

namespace support {

using TimePoint = std::chrono::system_clock::time_point;

// The time stamps that read "now" go through this clock so tests can fix them.
TimePoint now();
using ClockFn = TimePoint (*)();
// nullptr restores the system clock.
void setClockForTesting(ClockFn clock);

inline void append(spdlog::memory_buf_t& dest, spdlog::string_view_t text)
{
    dest.append(text.data(), text.data() + text.size());
}

void appendInt(spdlog::memory_buf_t& dest, long long value);
void appendUInt(spdlog::memory_buf_t& dest, unsigned long long value);
// value zero-padded to at least `width` digits
void appendPadded(spdlog::memory_buf_t& dest, unsigned long long value, int width);

// "2024-03-01T12:34:56.123456789Z"
void appendIsoUtc(spdlog::memory_buf_t& dest, TimePoint time);
// Seconds since the epoch, a point and three digits of milliseconds: "1709296496.123".
void appendEpochMillis(spdlog::memory_buf_t& dest, TimePoint time);

const char* monthAbbrev(int month0);
// "HH:MM:SS" of a broken-down time.
void appendTimeOfDay(spdlog::memory_buf_t& dest, const struct tm& time);

// Broken-down local time of `time`; false when the C library cannot provide it.
bool localTime(TimePoint time, struct tm& out);

int processId();

// Writes a line feed or carriage return as the two characters "\n" or "\r", so a value cannot
// start a new line; false (nothing written) for any other character.
inline bool appendEscapedLineBreak(spdlog::memory_buf_t& dest, char c)
{
    if (c != '\n' && c != '\r')
        return false;
    dest.push_back('\\');
    dest.push_back(c == '\n' ? 'n' : 'r');
    return true;
}

// Level of a record as index 0..6 (Trace..off), whatever spdlog handed us.
inline int levelIndex(spdlog::level::level_enum level)
{
    const int value = static_cast<int>(level);
    return value < 0 ? 0 : (value > 6 ? 6 : value);
}

}  // namespace support
}  // namespace formatters
}  // namespace Log
