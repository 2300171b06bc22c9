// The callback sink hands each formatted record to the hook, from any number of threads.

#include "log/sinks/callback_sink.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Log::sinks::callback_sink;

namespace {
// The trace level lets every call in these tests reach the sink.
std::shared_ptr<spdlog::logger> loggerWith(std::shared_ptr<callback_sink> sink)
{
    auto logger = std::make_shared<spdlog::logger>("KstNUC", std::move(sink));
    logger->set_level(spdlog::level::trace);
    return logger;
}
}  // namespace

TEST(CallbackSink, ReceivesExactlyTheFormattersOutput)
{
    std::vector<std::string> received;
    // The hook gets a C string, so it copies it before the sink's buffer goes away.
    auto sink = std::make_shared<callback_sink>([&](const char* text) { received.emplace_back(text); });
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%l|%v|%t"));
    loggerWith(sink)->warn("hello");

    // The expected text is made by formatting an equivalent record separately; log_msg takes the
    // current thread's id, and the pattern has no time, so both lines match.
    spdlog::details::log_msg msg("KstNUC", spdlog::level::warn, "hello");
    spdlog::memory_buf_t expected;
    spdlog::pattern_formatter("%l|%v|%t").format(msg, expected);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::string(expected.data(), expected.size()));
    EXPECT_EQ(received[0].back(), '\n');
}

TEST(CallbackSink, AnEmptyHookIsReportedAndLoggingGoesOn)
{
    // A default-constructed, empty hook: each record is reported once through the logger's error
    // handler, and later calls still run, so two calls give two errors.
    auto logger = loggerWith(std::make_shared<callback_sink>(callback_sink::callback_t()));
    std::vector<std::string> errors;
    logger->set_error_handler([&](const std::string& message) { errors.push_back(message); });
    logger->info("first");
    logger->info("second");
    EXPECT_EQ(errors.size(), 2u);
}

// The hook runs concurrently; each thread gets its own complete, NUL-terminated line, even
// with spdlog's pattern formatter, which keeps state between records.
TEST(CallbackSink, SeveralThreadsEachGetTheirOwnLines)
{
    constexpr int kThreads = 8;
    constexpr int kRecords = 2000;
    std::mutex mutex;
    std::map<std::string, int> lines;
    // Keying by the text from "thread " onward drops the timestamp, so each of the 8*2000 records
    // maps to one distinct key.
    auto sink = std::make_shared<callback_sink>([&](const char* text) {
        const std::string line(text);  // the hook itself is not locked by the sink
        std::lock_guard<std::mutex> lock(mutex);
        ++lines[line.substr(line.find("thread "))];
    });
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%d %H:%M:%S.%e %v"));
    auto logger = loggerWith(sink);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRecords; ++i)
                logger->info("thread {} record {} {}", t, i, std::string(static_cast<size_t>(i % 300), 'x'));
        });
    }
    for (auto& thread : threads)
        thread.join();

    // 16000 distinct keys, each counted once, means no line was lost, duplicated, cut short or run
    // into another.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kRecords; ++i) {
            const std::string expected = "thread " + std::to_string(t) + " record " + std::to_string(i) + " " +
                                         std::string(static_cast<size_t>(i % 300), 'x') + "\n";
            auto found = lines.find(expected);
            ASSERT_NE(found, lines.end()) << expected;
            EXPECT_EQ(found->second, 1) << expected;
        }
    }
}

// A NUL inside the text used to end the hook's line there, dropping the rest and the line end.
TEST(CallbackSink, NulInsideTheLineReachesTheHookAsAnEscape)
{
    std::vector<std::string> received;
    auto sink = std::make_shared<callback_sink>([&](const char* text) { received.emplace_back(text); });
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v|end"));
    // The length 6 keeps all three NULs; the hook must see each as "\0" and still get the rest of
    // the line and its "|end\n".
    const std::string text("a\0b\0\0c", 6);
    loggerWith(sink)->info(spdlog::string_view_t(text.data(), text.size()));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "a\\0b\\0\\0c|end\n");
}
