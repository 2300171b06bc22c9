/*
 * Tests that crv_formatter lays out a record as a UTC time, a level letter, padded process and
 * thread columns, a bracketed app/component tag and the sorted context fields. format() loads a
 * map into the thread context, builds a log_msg with a fixed time and thread id, and formats it
 * through a clone of the formatter. It then clears the context and returns the line together with
 * the colour range the formatter stored in the message. prefix() rebuilds the expected text up to
 * the tag's opening bracket, using the real process id.
 */
#include "LogTestSupport.h"

#include "log/ThreadContext.h"
#include "log/formatters/crv_formatter.h"

#include <spdlog/details/os.h>

#include <fmt/format.h>

namespace {

using Log::internal::ThreadContext;

// 2024-03-05 13:04:05.123456789 UTC (18:34:05 in the tests' own zone).
const auto kTime = std::chrono::system_clock::time_point(
    std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(1709643845123456789LL)));

struct Formatted {
    std::string line;
    std::size_t colorStart;
    std::size_t colorEnd;
};

Formatted format(const std::string& appName, spdlog::level::level_enum level, const std::string& text,
                 const std::map<std::string, std::string>& context)
{
    // The formatter reads fields from the thread context, so they must be put there before
    // formatting; the clear further down keeps one case's fields out of the next.
    for (const auto& entry : context)
        ThreadContext::put(entry.first, entry.second);
    spdlog::details::log_msg msg(spdlog::source_loc{}, "logger", level, text);
    msg.time = kTime;
    msg.thread_id = 4242;
    Log::formatters::crv_formatter formatter(appName);
    // Formatting through the clone, not the original, checks that cloning keeps the app name.
    auto copy = formatter.clone();  // the clone must print the same
    spdlog::memory_buf_t buffer;
    copy->format(msg, buffer);
    ThreadContext::clear();
    return {std::string(buffer.data(), buffer.size()), msg.color_range_start, msg.color_range_end};
}

std::string prefix(char letter)
{
    // The pid is left-aligned in six columns, and "T=4242  " is the thread id padded to the same
    // width.
    return fmt::format("[13:04:05.123456789] [{}] [P={:<6} T=4242  ] [", letter, spdlog::details::os::pid());
}

TEST(CrvFormatter, GoldenLines)
{
    // The tag and its padding always fill 22 characters before the text: the tag itself gets 20.
    // With "ApplicationName" and "ComponentNameXY" (15 each), the app is cut to 9 and the
    // component to 10, giving "Applicati/ComponentN". With "App/", 16 characters are left for the
    // component.
    const struct {
        const char* name;
        std::string app;
        std::map<std::string, std::string> context;
        // Everything after the "[" that prefix() ends with.
        std::string expectedAfterPrefix;
    } cases[] = {
        {"app and component", "KstNUC", {{"Component", "Export"}}, "KstNUC/Export]        text\n"},
        {"15 and 15", "ApplicationName", {{"Component", "ComponentNameXY"}}, "Applicati/ComponentN] text\n"},
        {"short app, long component", "App", {{"Component", std::string(30, 'c')}},
         "App/" + std::string(16, 'c') + "] text\n"},
        {"long app, no component", std::string(25, 'a'), {}, std::string(20, 'a') + "] text\n"},
        {"empty app", "", {}, "-]" + std::string(20, ' ') + "text\n"},
        {"fields sorted, Component left out", "KstNUC",
         {{"b", "2"}, {"Component", "X"}, {"a", "value with ] and \" as is"}},
         "KstNUC/X]             text [a=value with ] and \" as is b=2]\n"},
        {"fields without component", "KstNUC", {{"Function", "AddImage"}},
         "KstNUC]               text [Function=AddImage]\n"},
    };
    for (const auto& c : cases) {
        const Formatted formatted = format(c.app, spdlog::level::info, "text", c.context);
        EXPECT_EQ(formatted.line, prefix('I') + c.expectedAfterPrefix) << c.name;
    }
}

TEST(CrvFormatter, LevelTagIsTheColourRange)
{
    // Every level, including off, maps to a single letter.
    const std::pair<spdlog::level::level_enum, char> levels[] = {
        {spdlog::level::trace, 'T'}, {spdlog::level::debug, 'D'}, {spdlog::level::info, 'I'},
        {spdlog::level::warn, 'W'},  {spdlog::level::err, 'E'},   {spdlog::level::critical, 'C'},
        {spdlog::level::off, 'O'}};
    for (const auto& level : levels) {
        const Formatted formatted = format("A", level.first, "t", {});
        EXPECT_EQ(formatted.line.substr(0, prefix(level.second).size()), prefix(level.second));
        // The colour range covers exactly the bracketed level letter.
        EXPECT_EQ(formatted.line.substr(formatted.colorStart, formatted.colorEnd - formatted.colorStart),
                  std::string("[") + level.second + "]");
    }
}

TEST(CrvFormatter, LongIdsWidenTheirColumns)
{
    // No format() helper here, so the context is cleared by hand.
    ThreadContext::clear();
    spdlog::details::log_msg msg(spdlog::source_loc{}, "logger", spdlog::level::info, "t");
    msg.time = kTime;
    // Eight digits overflow the six-column thread field, so the field grows and "]" follows the id
    // with no padding.
    msg.thread_id = 12345678;
    Log::formatters::crv_formatter formatter("A");
    spdlog::memory_buf_t buffer;
    formatter.format(msg, buffer);
    EXPECT_NE(std::string(buffer.data(), buffer.size()).find(" T=12345678] [A]"), std::string::npos);
}

}  // namespace
