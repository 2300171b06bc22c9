/*
 * Tests the custom pattern flags and the ready-made line formatters. %N prints the level as a
 * digit, %/ prints the hostname given to the formatter, and %* and %& print the per-thread context
 * fields. The syslog-sink and spdlog-style formatters are checked alongside them. The format
 * helper loads the fields into ThreadContext, formats a record with a fixed time and thread id,
 * then clears the fields, so each call sees only its own context.
 */
#include "LogTestSupport.h"

#include "log/ThreadContext.h"
#include "log/formatters/pattern_formatters.h"

#include <spdlog/details/os.h>

#include <fmt/format.h>

#include <ctime>

namespace {

using Log::internal::ThreadContext;

// A fixed time keeps the lines reproducible; localStamp derives its expected text from it in the
// local zone.
const auto kTime = std::chrono::system_clock::time_point(
    std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(1709643845123456789LL)));

std::string format(spdlog::formatter& formatter, spdlog::level::level_enum level, const std::string& text,
                   const std::map<std::string, std::string>& context, const std::string& loggerName = "KstNUC")
{
    for (const auto& entry : context)
        ThreadContext::put(entry.first, entry.second);
    spdlog::details::log_msg msg(spdlog::source_loc{}, loggerName, level, text);
    msg.time = kTime;
    msg.thread_id = 4242;
    spdlog::memory_buf_t buffer;
    formatter.format(msg, buffer);
    // Cleared before returning, so the next call starts with no fields.
    ThreadContext::clear();
    return std::string(buffer.data(), buffer.size());
}

TEST(PatternFlags, NumericalLevelHostnameAndContextList)
{
    auto formatter = Log::formatters::makeCustomPatternFormatter("%N %/ %v%*", "host-1");
    // %* adds nothing for an empty context; otherwise it adds a space and the fields as [key:
    // value, ...].
    EXPECT_EQ(format(*formatter, spdlog::level::warn, "text", {}), "4 host-1 text\n");
    EXPECT_EQ(format(*formatter, spdlog::level::trace, "t", {{"b", "2"}, {"Component", "X"}}),
              "1 host-1 t [Component: X, b: 2]\n");

    // Trace through critical map to 1 through 6, and off maps to 0.
    const std::pair<spdlog::level::level_enum, char> digits[] = {
        {spdlog::level::trace, '1'}, {spdlog::level::debug, '2'}, {spdlog::level::info, '3'},
        {spdlog::level::warn, '4'},  {spdlog::level::err, '5'},   {spdlog::level::critical, '6'},
        {spdlog::level::off, '0'}};
    auto levelOnly = Log::formatters::makeCustomPatternFormatter("%N", "");
    for (const auto& d : digits)
        EXPECT_EQ(format(*levelOnly, d.first, "", {}), std::string(1, d.second) + "\n");

    // A clone keeps both the pattern and the hostname.
    auto copy = formatter->clone();
    EXPECT_EQ(format(*copy, spdlog::level::err, "c", {}), "5 host-1 c\n");
}

TEST(PatternFlags, SyslogSinkLine)
{
    auto formatter = Log::formatters::makeSyslogSinkFormatter();
    EXPECT_EQ(format(*formatter, spdlog::level::info, "Initializing", {{"Version", "1.0.1"}}),
              fmt::format("[info] Initializing PID: {} [Version: 1.0.1]\n", spdlog::details::os::pid()));
}

std::string localStamp()
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(kTime);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // .123 is the millisecond part of kTime, which the default pattern prints after the seconds.
    return std::string("[") + text + ".123]";
}

TEST(PatternFlags, SpdlogFormatPrintsTheNewerDefaultLineWithTheThreadContext)
{
    auto formatter = Log::formatters::makeSpdlogDefaultFormatter();
    EXPECT_EQ(format(*formatter, spdlog::level::warn, "text", {{"b", "2"}, {"Component", "X"}}),
              localStamp() + " [KstNUC] [warning] [Component:X b:2] text\n");
    // With an empty logger name the [name] part is left out.
    EXPECT_EQ(format(*formatter, spdlog::level::info, "text", {}, ""), localStamp() + " [info] text\n");

    // Without thread context the line is exactly what spdlog's own default pattern prints.
    spdlog::pattern_formatter builtIn;
    // builtIn uses spdlog's own default pattern, so this ties the line without context to it
    // exactly.
    EXPECT_EQ(format(*formatter, spdlog::level::err, "same", {}), format(builtIn, spdlog::level::err, "same", {}));
}

TEST(PatternFlags, AmpersandPrintsTheThreadContextInCustomPatterns)
{
    // %& prints key:value pairs separated by spaces. A width of 12 pads the 7-character a:1 b:2
    // with 5 spaces, on the left by default or on the right after a minus. An empty context still
    // fills the whole width.
    auto formatter = Log::formatters::makeCustomPatternFormatter("%v {%&} {%12&} {%-12&}", "h");
    EXPECT_EQ(format(*formatter, spdlog::level::info, "t", {{"a", "1"}, {"b", "2"}}),
              "t {a:1 b:2} {     a:1 b:2} {a:1 b:2     }\n");
    EXPECT_EQ(format(*formatter, spdlog::level::info, "t", {}), "t {} {            } {            }\n");
}

}  // namespace
