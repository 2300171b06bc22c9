#include "LogTestSupport.h"

#include "log/GlobalContext.h"
#include "log/Message.h"

#include <cstdio>
#include <cstdlib>

namespace {

using Map = Log::GlobalContext::Map;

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
    setenv("CRV_LOG_CONTEXT", "Site=A:Line=2", 1);
    auto sink = logtest::installCapture();
    Log::Message("C", Log::Level::Fatal)("Line", "field")("first");
    setenv("CRV_LOG_CONTEXT", "Site=B", 1);
    Log::Message("C", Log::Level::Fatal)("second");
    const auto records = sink->records();
    const bool ok = records.size() == 2 && records[0].context.at("Site") == "A" &&
                    records[0].context.at("Line") == "field" && records[1].context.at("Site") == "A" &&
                    records[1].context.at("Line") == "2";
    if (!ok) {
        for (const auto& record : records)
            std::fprintf(stderr, "%s", record.line.c_str());
    }
    std::exit(ok ? 0 : 1);
}

TEST(GlobalContextEnvironment, IsReadOnceAtTheFirstRecordAndFieldsWin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(sendWithEnvironmentChangedBetweenRecords(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
