/*
 * Checks what Log::Message sends to the capture sink: the text form of each kind of field value,
 * level filtering, the filter hook, how MDC entries, message fields and the component combine, and
 * that the per-thread field store is empty after every send. A message collects fields through
 * calls that take a key and a value, and is sent by the call that passes only its text. A message
 * that never gets its text sends nothing. Records logged while another record is being delivered
 * are dropped with one error line. Threads that log or reconfigure at the same time must not mix
 * fields or fail.
 */
#include "LogTestSupport.h"

#include "log/Log.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>

using logtest::CaptureSink;
using logtest::ErrorLines;

namespace {

// Each test gets a capture sink and the lowest threshold, Trace, so only tests that lower
// g_LogLevel filter anything.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sink = logtest::installCapture();
        Log::g_LogLevel.store(static_cast<std::int32_t>(Log::Level::Trace));
    }

    // Declared before sink, so it is built first and destroyed last, after the sink pointer has
    // been released.
    logtest::LogStateGuard state;
    std::shared_ptr<CaptureSink> sink;
};

// The text form of each kind of value, taken from the field the sink sees.
std::string sentValue(const std::function<void(Log::Message&)>& setField)
{
    // A fresh capture on each call means the sink holds only this one record. The helper runs
    // outside the fixture, so it sends at Fatal to stay above the threshold. The empty component
    // adds no Component key, which leaves v as the only field looked at.
    auto sink = logtest::installCapture();
    Log::Message message("", Log::Level::Fatal);
    setField(message);
    // Passing only the text is what sends the record; until then the fields are just collected.
    message("x");
    const auto records = sink->records();
    // Returning a marker instead of asserting lets the caller name the case that was not sent.
    if (records.size() != 1 || records[0].context.count("v") == 0)
        return "<not sent>";
    return records[0].context.at("v");
}

TEST(MessageFieldText, ValueKindsReadAsTheirTextForms)
{
    int object = 0;
    const void* address = &object;
    char expectedAddress[32];
    // %lx prints the address in lower-case hex with no padding, the form both pointer cases expect
    // from the sink.
    std::snprintf(expectedAddress, sizeof expectedAddress, "0x%lx", reinterpret_cast<unsigned long>(address));
    const char* nullText = nullptr;
    const void* nullPointer = nullptr;
    void* mutablePointer = &object;

    // Each case sets v on its own message, the last case twice. Both kinds of null pointer read as
    // NULL. Floats print six fractional digits as %f does, so 0.1f reads 0.100000 after rounding.
    // A repeated key keeps the later value.
    const struct {
        const char* name;
        std::function<void(Log::Message&)> set;
        std::string expected;
    } cases[] = {
        {"true", [](Log::Message& m) { m("v", true); }, "true"},
        {"false", [](Log::Message& m) { m("v", false); }, "false"},
        {"text pointer", [](Log::Message& m) { m("v", "abc"); }, "abc"},
        {"null text", [&](Log::Message& m) { m("v", nullText); }, "NULL"},
        {"null pointer", [&](Log::Message& m) { m("v", nullPointer); }, "NULL"},
        {"const pointer", [&](Log::Message& m) { m("v", address); }, expectedAddress},
        {"pointer", [&](Log::Message& m) { m("v", mutablePointer); }, expectedAddress},
        {"string", [](Log::Message& m) { m("v", std::string("with space")); }, "with space"},
        {"largest unsigned", [](Log::Message& m) { m("v", std::numeric_limits<std::uint32_t>::max()); }, "4294967295"},
        {"negative", [](Log::Message& m) { m("v", std::int32_t(-5)); }, "-5"},
        {"smallest signed", [](Log::Message& m) { m("v", std::numeric_limits<std::int32_t>::min()); }, "-2147483648"},
        {"float", [](Log::Message& m) { m("v", -999.0f); }, "-999.000000"},
        {"float fraction", [](Log::Message& m) { m("v", 0.1f); }, "0.100000"},
        {"large float", [](Log::Message& m) { m("v", 1e10f); }, "10000000000.000000"},
        {"second value wins", [](Log::Message& m) { m("v", "first")("v", "second"); }, "second"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentValue(c.set), c.expected) << c.name;
    // %lx writes no leading zeros, so the pointer cases above also require that the sink print
    // none.
    EXPECT_EQ(std::string(expectedAddress).find("0x0"), std::string::npos) << "no leading zeros";
}

TEST_F(MessageTest, LevelFilterDropsBelowAndPassesAtTheLevel)
{
    // At a Warning threshold the Info record is dropped, and the Warning record passes because the
    // threshold itself is included.
    Log::g_LogLevel.store(static_cast<std::int32_t>(Log::Level::Warning));
    Log::Message("C", Log::Level::Info)("k", 1u)("below");
    Log::Message("C", Log::Level::Warning)("at");
    Log::Message("C", Log::Level::Fatal)("above");
    const auto records = sink->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].payload, "at");
    EXPECT_EQ(records[1].payload, "above");
}

TEST_F(MessageTest, RecordWithoutTextSendsNothing)
{
    {
        // The message leaves scope without its text call, so only fields were set and nothing
        // reaches the sink.
        Log::Message message("C", Log::Level::Fatal);
        message("k", "v");
    }
    EXPECT_TRUE(sink->records().empty());
}

TEST_F(MessageTest, FilterHookCanDropOrChangeARecord)
{
    // The hook sees each record before delivery. Fields it adds are sent with the record, and
    // returning false drops the record, so the kept record shows both effects.
    Log::Message::m_messageCallback = [](Log::Message& m) {
        m("Added", "yes");
        return m.text() != "drop me";
    };
    Log::Message("C", Log::Level::Info)("drop me");
    Log::Message("C", Log::Level::Info)("keep me");
    const auto records = sink->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload, "keep me");
    EXPECT_EQ(records[0].context.at("Added"), "yes");
}

TEST_F(MessageTest, PrecedenceIsMdcStackThenFieldsThenComponent)
{
    // Both entries live for the whole test; the inner entry below hides the outer Shared only
    // inside its block.
    Log::MDC outer("Shared", "outer");
    Log::MDC onlyMdc("Mdc", "m");
    {
        Log::MDC inner("Shared", "inner");  // later entries win over earlier ones
        // The component overrides the Component field given here, so record one shows Export under
        // Component.
        Log::Message("Export", Log::Level::Info)("Component", "field")("Field", "f")("one");
        // A message field with the same key as an MDC entry wins over the entry.
        Log::Message("Export", Log::Level::Info)("Shared", "field wins")("two");
    }
    // After the block the inner MDC is gone, so Shared falls back to outer.
    Log::Message("", Log::Level::Info)("three");
    // With an empty component, a Component field is kept as given.
    Log::Message("", Log::Level::Info)("Component", "kept")("four");

    const auto records = sink->records();
    ASSERT_EQ(records.size(), 4u);
    const std::map<std::string, std::string> one{
        {"Component", "Export"}, {"Field", "f"}, {"Mdc", "m"}, {"Shared", "inner"}};
    EXPECT_EQ(records[0].context, one);
    EXPECT_EQ(records[1].context.at("Shared"), "field wins");
    const std::map<std::string, std::string> three{{"Mdc", "m"}, {"Shared", "outer"}};
    EXPECT_EQ(records[2].context, three) << "an empty component adds no Component key";
    EXPECT_EQ(records[3].context.at("Component"), "kept");
}

TEST_F(MessageTest, TextIsSentVerbatim)
{
    // Braces are not placeholders, and the text is sent without any formatting pass.
    Log::Message("C", Log::Level::Info)("value {} and {0} stay");
    ASSERT_EQ(sink->records().size(), 1u);
    EXPECT_EQ(sink->records()[0].payload, "value {} and {0} stay");
}

TEST_F(MessageTest, ThreadContextIsEmptyAfterEverySendEvenAfterAThrow)
{
    // errors collects the library's own error lines for the rest of the test.
    ErrorLines errors;
    Log::Message("C", Log::Level::Info)("k", "v")("sent");
    // After a normal delivery the per-thread fields must already be cleared.
    EXPECT_TRUE(Log::internal::ThreadContext::fields().empty());

    // The exception from the hook is caught inside the send and reported as two lines, the error
    // and then the record's text. The fields are cleared anyway.
    Log::Message::m_messageCallback = [](Log::Message&) -> bool { throw std::runtime_error("hook broke"); };
    Log::Message("C", Log::Level::Info)("k", "v")("thrown");
    EXPECT_TRUE(Log::internal::ThreadContext::fields().empty());
    const std::vector<std::string> expected{"Exception during message logging: hook broke", "\tMessage was: thrown"};
    EXPECT_EQ(errors.lines(), expected);

    Log::Message::m_messageCallback = nullptr;
    // Capturing stderr around the send keeps spdlog's report out of the test output. The check
    // that follows shows the fields are cleared even when delivery fails.
    sink->onRecord = [] { throw std::runtime_error("sink broke"); };
    testing::internal::CaptureStderr();  // spdlog reports sink failures itself
    Log::Message("C", Log::Level::Info)("k", "v")("sink throws");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Log::internal::ThreadContext::fields().empty());
    sink->onRecord = nullptr;

    // The next record has only Component, so none of the three sends above left its k field
    // behind.
    Log::Message("C", Log::Level::Info)("next");
    const auto records = sink->records();
    ASSERT_FALSE(records.empty());
    const std::map<std::string, std::string> onlyComponent{{"Component", "C"}};
    EXPECT_EQ(records.back().context, onlyComponent);
}

TEST_F(MessageTest, RecordLoggedDuringDeliveryIsDroppedWithOneErrorLine)
{
    ErrorLines errors;
    std::map<std::string, std::string> contextAfterNested;
    // The sink calls back into the log while it delivers the outer record, and that nested record
    // must not be delivered.
    sink->onRecord = [&] {
        Log::Message("Nested", Log::Level::Error)("Inner", "x")("from the sink");
        // This is read after the nested call returns. It must hold exactly the outer record's
        // fields, so the nested message neither added fields nor cleared any.
        contextAfterNested = Log::internal::ThreadContext::fields();
    };
    Log::Message("Outer", Log::Level::Info)("Field", "1")("outer");
    sink->onRecord = nullptr;

    const auto records = sink->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload, "outer");
    const std::map<std::string, std::string> outer{{"Component", "Outer"}, {"Field", "1"}};
    EXPECT_EQ(contextAfterNested, outer);
    // There is one error line for each dropped nested record, and it carries that record's text.
    ASSERT_EQ(errors.lines().size(), 1u);
    EXPECT_NE(errors.lines()[0].find("from the sink"), std::string::npos);

    // A filter hook that logs is caught the same way.
    Log::Message::m_messageCallback = [](Log::Message&) {
        // Logging from the hook is nested in the same way. The outer record still goes out because
        // the hook returns true, which gives two records and two error lines in all.
        Log::Message("Nested", Log::Level::Info)("from the hook");
        return true;
    };
    Log::Message("Outer", Log::Level::Info)("second");
    EXPECT_EQ(sink->records().size(), 2u);
    EXPECT_EQ(errors.lines().size(), 2u);
}

TEST_F(MessageTest, ThreadsNeverMixTheirFields)
{
    // 6 threads times 300 records gives 1800 records, and each is checked on its own.
    constexpr int kThreads = 6;
    constexpr int kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // The MDC, the component and the text each carry the thread's number, so a record
            // whose keys disagree with its text would have fields from another thread.
            Log::MDC mdc("Thread", std::to_string(t));
            for (int i = 0; i < kRecords; ++i)
                Log::Message("T" + std::to_string(t), Log::Level::Info)("Index", std::int32_t(i))(std::to_string(t));
        });
    }
    for (auto& thread : threads)
        thread.join();
    const auto records = sink->records();
    ASSERT_EQ(records.size(), std::size_t(kThreads * kRecords));
    for (const auto& record : records) {
        // Thread, Component and Index make exactly three keys, so any extra key came from another
        // record.
        ASSERT_EQ(record.context.size(), 3u) << record.line;
        EXPECT_EQ(record.context.at("Thread"), record.payload);
        EXPECT_EQ(record.context.at("Component"), "T" + record.payload);
    }
}

TEST_F(MessageTest, ReconfiguringWhileOtherThreadsLogIsSafe)
{
    const std::string dir = logtest::makeTempDir();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads keep logging until stop is set, so their sends overlap every
        // reconfiguration.
        threads.emplace_back([&stop] {
            while (!stop.load())
                Log::Message("Load", Log::Level::Info)("Key", "value")("record");
        });
    }
    // The forty reconfigurations rotate over three file names (i % 3) and alternate Warning and
    // Info (odd i gives Info). Each must return true while the loggers keep running.
    for (int i = 0; i < 40; ++i) {
        Log::Configuration configuration;
        configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::File);
        configuration.filePath = dir + "/reconfigure" + std::to_string(i % 3) + ".log";
        configuration.level = (i % 2) ? Log::Level::Info : Log::Level::Warning;
        EXPECT_TRUE(Log::configure(configuration));
    }
    stop.store(true);
    for (auto& thread : threads)
        thread.join();
}

}  // namespace
