// The journal sink against a stub libsystemd.so.0 that the test's library path finds first.

#include "LogTestSupport.h"

#include "log/Configure.h"
#include "log/Log.h"
#include "log/ThreadContext.h"
#include "log/sinks/journal_sink.h"

#include <spdlog/details/os.h>
#include <spdlog/logger.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads what the sink sent by reaching into the stub library the sink itself loaded; it holds its
// own reference to that library, so its function pointers stay valid for the fixture's lifetime.
struct Stub {
    // Call once the sink has loaded the library; this only finds it.
    void find()
    {
        // RTLD_NOLOAD only returns a handle when libsystemd.so.0 is already in the process, so
        // this must run after a sink is built, and it never loads a second copy; the reference it
        // adds is dropped in the destructor.
        handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return;
        setResult = reinterpret_cast<void (*)(int)>(dlsym(handle, "stub_journal_set_result"));
        entries = reinterpret_cast<size_t (*)()>(dlsym(handle, "stub_journal_entries"));
        entry = reinterpret_cast<const char* (*)(size_t)>(dlsym(handle, "stub_journal_entry"));
    }
    ~Stub()
    {
        if (handle)
            dlclose(handle);
    }
    // Needs at least one sent entry: with none, entries() - 1 wraps around and the stub's at()
    // throws.
    std::string last() const { return entry(entries() - 1); }

    void* handle = nullptr;
    void (*setResult)(int) = nullptr;
    size_t (*entries)() = nullptr;
    const char* (*entry)(size_t) = nullptr;
};

// Trace level lets every spdlog level reach the sink, which PrioritiesByLevel relies on.
std::shared_ptr<spdlog::logger> journalLogger(const std::string& loggerName, const std::string& ident)
{
    auto sink = std::make_shared<Log::sinks::systemd_sink_structured_mt>(ident);
    auto logger = std::make_shared<spdlog::logger>(loggerName, sink);
    logger->set_level(spdlog::level::trace);
    return logger;
}

class JournalSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The logger comes first because building its sink is what loads the library that find()
        // looks for.
        logger = journalLogger("KstNUC", "KstNUC");
        stub.find();
        ASSERT_NE(stub.handle, nullptr) << "the stub journal library was not the one loaded";
        ASSERT_NE(stub.entries, nullptr);
        // The stub's result is process-wide and outlives each test, so a -EIO left by another test
        // is reset here.
        stub.setResult(0);
    }
    // Context fields are per thread and would otherwise appear in the next test's entries.
    void TearDown() override { Log::internal::ThreadContext::clear(); }

    std::shared_ptr<spdlog::logger> logger;
    Stub stub;
};

}  // namespace

TEST_F(JournalSink, FieldsInOrderWithUpperCaseKeys)
{
    Log::internal::ThreadContext::put("Component", "Export");
    Log::internal::ThreadContext::put("Function", "Write");
    Log::internal::ThreadContext::put("path_1", "a=b\nc");
    logger->info("Export done");
    Log::internal::ThreadContext::clear();

    // The expected order is MESSAGE, PRIORITY, TID, SYSLOG_IDENTIFIER, then context fields in the
    // order they were put, with names upper-cased and values, newline included, passed through
    // unchanged.
    const std::string tid = std::to_string(spdlog::details::os::thread_id());
    EXPECT_EQ(stub.last(), "MESSAGE=Export done\nPRIORITY=6\nTID=" + tid +
                               "\nSYSLOG_IDENTIFIER=KstNUC\nCOMPONENT=Export\nFUNCTION=Write\nPATH_1=a=b\nc");
}

TEST(JournalFieldName, MadeValidForTheJournal)
{
    // For example, "avgImage0->imageData" turns '-' and '>' into one '_' each; leading '_' and
    // digits are dropped ("__9lives" gives "LIVES"); each of the four UTF-8 bytes of "öß" becomes
    // '_'; 70 characters are cut to 64.
    const std::pair<std::string, std::string> cases[] = {
        {"Function", "FUNCTION"},
        {"path_1", "PATH_1"},
        {"avgImage0->imageData", "AVGIMAGE0__IMAGEDATA"},
        {"my key=x", "MY_KEY_X"},
        {"_app", "APP"},
        {"__9lives", "LIVES"},
        {"3D", "D"},
        {"Gr\xC3\xB6\xC3\x9F" "e", "GR____E"},
        {"", ""},
        {"_", ""},
        {"--", ""},
        {"42", ""},
        {std::string(70, 'k'), std::string(64, 'K')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::sinks::journal::fieldName(c.first), c.second) << c.first;
}

// One invalid name used to make the journal refuse the whole entry.
TEST_F(JournalSink, InvalidFieldNamesAreMadeValidOrSkipped)
{
    Log::internal::ThreadContext::put("avgImage0->imageData", "0x10");
    // An empty name and "_" both reduce to "", so these two fields are left out of the entry.
    Log::internal::ThreadContext::put("", "empty name");
    Log::internal::ThreadContext::put("_", "only an underscore");
    logger->info("kept");
    Log::internal::ThreadContext::clear();

    const std::string tid = std::to_string(spdlog::details::os::thread_id());
    EXPECT_EQ(stub.last(),
              "MESSAGE=kept\nPRIORITY=6\nTID=" + tid + "\nSYSLOG_IDENTIFIER=KstNUC\nAVGIMAGE0__IMAGEDATA=0x10");
}

TEST_F(JournalSink, PrioritiesByLevel)
{
    // Follows syslog priorities, so trace and debug both map to 7.
    const std::pair<spdlog::level::level_enum, const char*> levels[] = {
        {spdlog::level::trace, "PRIORITY=7"}, {spdlog::level::debug, "PRIORITY=7"}, {spdlog::level::info, "PRIORITY=6"},
        {spdlog::level::warn, "PRIORITY=4"},  {spdlog::level::err, "PRIORITY=3"},   {spdlog::level::critical, "PRIORITY=2"}};
    for (const auto& level : levels) {
        logger->log(level.first, "x");
        const std::string entry = stub.last();
        // The surrounding newlines make the match hit the whole PRIORITY field rather than text
        // inside another field.
        EXPECT_NE(entry.find(std::string("\n") + level.second + "\n"), std::string::npos) << entry;
    }
}

TEST_F(JournalSink, EmptyIdentityFallsBackToLoggerName)
{
    journalLogger("Fallback", "")->info("x");
    EXPECT_NE(stub.last().find("\nSYSLOG_IDENTIFIER=Fallback"), std::string::npos);
    journalLogger("", "")->info("x");
    const std::string entry = stub.last();
    // 19 is the length of "\nSYSLOG_IDENTIFIER=": with an empty ident and an empty logger name,
    // the value is empty and it is the last field.
    EXPECT_EQ(entry.substr(entry.size() - 19), "\nSYSLOG_IDENTIFIER=");
}

// The journal returns a negative errno; the error text must be built from it, not from errno.
TEST_F(JournalSink, WriteFailureReportsTheJournalsError)
{
    std::vector<std::string> errors;
    logger->set_error_handler([&](const std::string& message) { errors.push_back(message); });
    stub.setResult(-EIO);
    // Clearing errno means the expected EIO text can only come from the stub's returned -EIO.
    errno = 0;
    logger->info("lost");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::string("Failed writing to systemd: ") + std::strerror(EIO));

    stub.setResult(0);
    // A success after the failure must still deliver its entry and must not report a second error.
    const size_t before = stub.entries();
    logger->info("next");
    EXPECT_EQ(stub.entries(), before + 1);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(JournalSink, ConfigureBuildsTheJournalSink)
{
    logtest::LogStateGuard state;
    const std::string dir = logtest::makeTempDir();
    logtest::writeFile(dir + "/log.xml",
                       "<Settings><Logging><Sinks><Sink type='SystemdJournal'/></Sinks></Logging></Settings>");
    logtest::ErrorLines errors;
    ASSERT_TRUE(Log::configure(dir + "/log.xml", "KstNUC", "1.0.1", "CRV"));
    // Fatal is expected to reach the journal as PRIORITY=2.
    Log::Message("Export", Log::Level::Fatal)("Function", "Write")("through configure");
    // A sink-less default logger drops the configured one; entries already sent stay in the stub.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("released"));

    const std::string entry = stub.last();
    EXPECT_EQ(entry.find("MESSAGE=through configure\nPRIORITY=2\nTID="), 0u) << entry;
    EXPECT_NE(entry.find("\nSYSLOG_IDENTIFIER=KstNUC\nCOMPONENT=Export\nFUNCTION=Write"), std::string::npos) << entry;
    EXPECT_TRUE(errors.lines().empty());
}
