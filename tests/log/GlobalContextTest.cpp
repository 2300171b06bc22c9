/*
 * Tests how GlobalContext::parse turns colon-separated key=value text into a map. In a separate
 * process, it also tests when CRV_LOG_CONTEXT is read and how its entries rank against record
 * fields and MDC entries.
 */
#include "LogTestSupport.h"

#include "log/GlobalContext.h"
#include "log/MDC.h"
#include "log/Message.h"

#include <cstdio>
#include <cstdlib>

namespace {

using Map = Log::GlobalContext::Map;

// From the cases: a backslash escapes the next character, and an empty part, a part without "=" or
// a part with an empty key is skipped. A later duplicate key replaces an earlier one.
TEST(GlobalContextParse, EntriesEscapesAndSkippedParts)
{
    const struct {
        const char* text;
        Map expected;
    } cases[] = {
        {"", {}},
        {"Site=A:Line=2", {{"Site", "A"}, {"Line", "2"}}},
        {"Ke\\:y=v", {{"Ke:y", "v"}}},
        {"K=a\\\\b", {{"K", "a\\b"}}},
        {"Empty=", {{"Empty", ""}}},
        {"K=a=b", {{"K", "a=b"}}},
        {"K\\=x=y", {{"K", "x=y"}}},  // the split follows unescaping
        {"=v:novalue::K=v", {{"K", "v"}}},
        {"K=1:K=2", {{"K", "2"}}},
        {"A=1:", {{"A", "1"}}},
        {"A=x\\", {{"A", "x"}}},  // a trailing backslash escapes nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::GlobalContext::parse(c.text), c.expected) << c.text;
}

// Runs in a fresh process (the context is filled once per process).
void sendWithEnvironmentChangedBetweenRecords()
{
    // The capture sink stores each record with the thread context as it was when the sink ran.
    auto sink = logtest::installCapture();
    // Records that the level or the filter hook drop do not read the variable yet.
    setenv("CRV_LOG_CONTEXT", "Site=early", 1);
    // The level is raised to Error so the Info record below is dropped before the variable is
    // read.
    Log::g_LogLevel.store(static_cast<std::int32_t>(Log::Level::Error));
    Log::Message("C", Log::Level::Info)("below the level");
    Log::g_LogLevel.store(static_cast<std::int32_t>(Log::Level::Info));
    // A hook returning false refuses the record, so this Fatal record also passes without reading
    // the variable.
    Log::Message::m_messageCallback = [](Log::Message&) { return false; };
    Log::Message("C", Log::Level::Fatal)("refused by the hook");
    Log::Message::m_messageCallback = nullptr;

    setenv("CRV_LOG_CONTEXT", "Site=A:Line=2:Station=env", 1);
    Log::MDC station("Station", "mdc");  // the thread's entries win over the environment
    // The record's own Line field overrides the environment's Line=2, and the MDC entry overrides
    // Station=env.
    Log::Message("C", Log::Level::Fatal)("Line", "field")("first");
    // The variable was already read at the first passing record, so this change is not picked up;
    // the second record still shows Site=A.
    setenv("CRV_LOG_CONTEXT", "Site=B", 1);
    Log::Message("C", Log::Level::Fatal)("second");
    const auto records = sink->records();
    const bool ok = records.size() == 2 && records[0].context.at("Site") == "A" &&
                    records[0].context.at("Line") == "field" && records[0].context.at("Station") == "mdc" &&
                    records[1].context.at("Site") == "A" && records[1].context.at("Line") == "2" &&
                    records[1].context.at("Station") == "mdc";
    // Only the exit code reaches the parent, so the captured lines are printed to help diagnose a
    // failure.
    if (!ok) {
        for (const auto& record : records)
            std::fprintf(stderr, "%s", record.line.c_str());
    }
    std::exit(ok ? 0 : 1);
}

TEST(GlobalContextEnvironment, IsReadOnceAtTheFirstRecordThatPassesAndRanksLowest)
{
    // The threadsafe style re-runs the test binary, so the child starts with the context not yet
    // filled.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sendWithEnvironmentChangedBetweenRecords(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
