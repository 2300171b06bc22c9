/*
 * Checks that utcTimeOfDay and utcDateTime print UTC with nine fractional digits whatever the
 * local zone, across a month end and a leap day. One nanosecond before the epoch must read as the
 * last nanosecond of the previous second, not truncate toward zero.
 */
#include "log/TimeText.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Turns a count of nanoseconds since the epoch into a system_clock time point.
Log::timetext::TimePoint at(std::int64_t nanosecondsSinceEpoch)
{
    return Log::timetext::TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::nanoseconds(nanosecondsSinceEpoch)));
}

TEST(TimeText, UtcWithNanosecondsWhateverTheLocalZone)
{
    const struct {
        std::int64_t ns;
        const char* timeOfDay;
        const char* dateTime;
    } cases[] = {
        {0, "00:00:00.000000000", "1970-01-01T00:00:00.000000000"},
        {1709643845123456789LL, "13:04:05.123456789", "2024-03-05T13:04:05.123456789"},
        {951782399999999999LL, "23:59:59.999999999", "2000-02-28T23:59:59.999999999"},
        {951782400000000001LL, "00:00:00.000000001", "2000-02-29T00:00:00.000000001"},
        {-1, "23:59:59.999999999", "1969-12-31T23:59:59.999999999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Log::timetext::utcTimeOfDay(at(c.ns)), c.timeOfDay) << c.ns;
        EXPECT_EQ(Log::timetext::utcDateTime(at(c.ns)), c.dateTime) << c.ns;
    }
}

}  // namespace
