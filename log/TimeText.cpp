/*
 * Turns a system_clock time point into fixed-width UTC text. It first splits the time with floor
 * division into days, second of day and nanoseconds, then writes the digits straight into a
 * caller's buffer. The std::string and buffer-appending forms reuse the same writers. The date
 * form converts the day count to a civil date before adding the time of day.
 */
#include "TimeText.h"

#include <cstdint>

namespace Log {
namespace timetext {

void splitSeconds(TimePoint time, std::int64_t& seconds, std::int64_t& nanos)
{
    constexpr std::int64_t kNsPerSecond = 1000000000;
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    seconds = ns / kNsPerSecond;
    nanos = ns % kNsPerSecond;
    // Example: one nanosecond before the epoch gives ns = -1, so seconds 0 and nanos -1 become
    // seconds -1 and nanos 999999999.
    if (nanos < 0) {  // floor for times before the epoch
        nanos += kNsPerSecond;
        --seconds;
    }
}

namespace {

struct UtcParts {
    std::int64_t days;        // since 1970-01-01
    std::int64_t secondOfDay;
    std::int64_t nanos;       // within the second
};

UtcParts split(TimePoint time)
{
    constexpr std::int64_t kSecondsPerDay = 86400;
    std::int64_t seconds;
    std::int64_t nanos;
    splitSeconds(time, seconds, nanos);
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t secondOfDay = seconds % kSecondsPerDay;
    // Same floor step for days: seconds -1 gives days 0 and secondOfDay -1, corrected to day -1 at
    // 86399, which is 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    return {days, secondOfDay, nanos};
}

void putDigits(char* out, std::int64_t value, int width)
{
    // Digits are written from the right; a value wider than width keeps only its low digits.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void putTimeOfDay(const UtcParts& parts, char* out)
{
    putDigits(out, parts.secondOfDay / 3600, 2);
    out[2] = ':';
    putDigits(out + 3, parts.secondOfDay / 60 % 60, 2);
    out[5] = ':';
    putDigits(out + 6, parts.secondOfDay % 60, 2);
    out[8] = '.';
    putDigits(out + 9, parts.nanos, 9);
}

// Proleptic Gregorian civil date of a day count (H. Hinnant's days-to-civil).
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    // Worked example: days 0 gives era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and mp 10,
    // hence day 1, month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so January and February (mp 10 and 11) fall in the next year,
    // which the year line adds back.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

void formatUtcTimeOfDay(TimePoint time, char* out) { putTimeOfDay(split(time), out); }

void formatUtcDateTime(TimePoint time, char* out)
{
    const UtcParts parts = split(time);
    std::int64_t year;
    unsigned month, day;
    civilFromDays(parts.days, year, month, day);
    // Clamping keeps the year within the four digits putDigits writes.
    if (year < 0)
        year = 0;
    if (year > 9999)
        year = 9999;
    putDigits(out, year, 4);
    out[4] = '-';
    putDigits(out + 5, month, 2);
    out[7] = '-';
    putDigits(out + 8, day, 2);
    out[10] = 'T';
    putTimeOfDay(parts, out + 11);
}

std::string utcTimeOfDay(TimePoint time)
{
    std::string text(kUtcTimeOfDayLength, '\0');
    formatUtcTimeOfDay(time, &text[0]);
    return text;
}

std::string utcDateTime(TimePoint time)
{
    std::string text(kUtcDateTimeLength, '\0');
    formatUtcDateTime(time, &text[0]);
    return text;
}

}  // namespace timetext
}  // namespace Log
