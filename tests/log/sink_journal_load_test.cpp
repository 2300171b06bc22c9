// Loading the journal's send function when the library or the function is missing, and the
// fall-back name. Each case is its own process: a loaded library stays loaded.

#include "LogTestSupport.h"

#include "log/Configure.h"
#include "log/sinks/journal_sink.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

using Log::sinks::systemd_load_ex;
namespace journal = Log::sinks::journal;

namespace {
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }
}  // namespace


#if defined(JOURNAL_CASE_MISSING_SYMBOL)
// The library path finds a libsystemd.so.0 without sd_journal_sendv.
TEST(JournalLoad, MissingSymbolClosesTheLibraryAndCanBeRetried)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            Log::sinks::systemd_sink_structured_mt sink("KstNUC");
            FAIL() << "the sink was built without a send function";
        } catch (const systemd_load_ex& e) {
            EXPECT_TRUE(startsWith(e.what(), "Failed to load sd_journal_sendv function: ")) << e.what();
            EXPECT_NE(std::string(e.what()).find("sd_journal_sendv"), std::string::npos);
        }
        EXPECT_EQ(dlopen("libsystemd.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr) << "library left open";
    }
}

// The configuration reports the failed load, skips the journal and builds the rest.
TEST(JournalLoad, ConfigureSkipsTheJournalSink)
{
    logtest::LogStateGuard state;
    const std::string dir = logtest::makeTempDir();
    logtest::writeFile(dir + "/log.xml", "<Settings><Logging><Sinks><Sink type='SystemdJournal'/><Sink type='File' "
                                         "file-path='" + dir + "/out.log'/></Sinks></Logging></Settings>");
    logtest::ErrorLines errors;
    EXPECT_TRUE(Log::configure(dir + "/log.xml", "KstNUC", "1.0.1", "CRV"));
    ASSERT_EQ(errors.lines().size(), 1u);
    EXPECT_TRUE(startsWith(errors.lines()[0],
                           "Error during SystemdJournal sink configuration: Failed to load sd_journal_sendv function: "))
        << errors.lines()[0];
    EXPECT_EQ(spdlog::default_logger()->sinks().size(), 1u);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("released"));
}
#elif defined(JOURNAL_CASE_FALLBACK)
// The library path holds only a stub "libsystemd.so".
namespace {
std::string loadError(const std::vector<const char*>& names)
{
    try {
        journal::openSendFunction(names);
    } catch (const systemd_load_ex& e) {
        return e.what();
    }
    return "loaded";
}
}  // namespace

TEST(JournalLoad, FallsBackToTheUnversionedName)
{
    EXPECT_EQ(loadError({"libsystemd-absent.so.0", "libsystemd.so"}), "loaded");
    void* handle = dlopen("libsystemd.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "stub_journal_entries"), nullptr) << "not the stub";
    dlclose(handle);
}

TEST(JournalLoad, NeitherLibraryGivesTheLoadersText)
{
    const std::string error = loadError({"libsystemd-absent.so.0", "libsystemd-absent.so"});
    EXPECT_TRUE(startsWith(error, "Failed to load systemd library: libsystemd-absent.so")) << error;
}
#endif
