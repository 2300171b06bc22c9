#pragma once
// Small writers shared by the structured formatters: time stamps, the process id and line
// break escapes, appended straight into spdlog's buffer without temporary strings. Numbers and plain
// texts go through spdlog's own fmt_helper writers.

#include <spdlog/common.h>
#include <spdlog/details/fmt_helper.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <string>

namespace Log {
namespace formatters {

namespace fmt_helper = spdlog::details::fmt_helper;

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

// The record's fields but the component as " [key=value key=value]"; nothing without such fields.
void appendBracketedFields(spdlog::memory_buf_t& dest);

// Writes a line feed, carriage return or NUL as the two characters "\n", "\r" or "\0", so a
// value can neither start a new line nor end the line early for a reader that stops at NUL;
// false (nothing written) for any other character.
inline bool appendEscapedBreakOrNul(spdlog::memory_buf_t& dest, char c)
{
    if (c != '\n' && c != '\r' && c != '\0')
        return false;
    dest.push_back('\\');
    dest.push_back(c == '\n' ? 'n' : (c == '\r' ? 'r' : '0'));
    return true;
}

}  // namespace support
}  // namespace formatters
}  // namespace Log
