// The Remna sink through a fake extension built with the tests.

#include "LogTestSupport.h"

#include "../WaitBound.h"
#include "log/Configure.h"
#include "log/Log.h"
#include "log/ThreadContext.h"
#include "log/remna/RemnaErrors.h"
#include "log/remna/RemnaExtRaw.h"
#include "log/remna/RemnaExtRawUser.h"
#include "log/sinks/remna_sink.h"

#include <spdlog/logger.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Log::sinks::remna_sink;

namespace {

const std::string kClient = remna_sink::kClientId;

std::string extensionFile(const std::string& installDir) { return installDir + "/bin/aarch64/remna.ext"; }

bool loaded(const std::string& installDir)
{
    void* handle = dlopen(extensionFile(installDir).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

class RemnaSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        logPath = ::testing::TempDir() + "remna_calls_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(logPath.c_str());
        setenv("FAKE_REMNA_LOG", logPath.c_str(), 1);
        setenv("DRAXEN_REMNA_INSTALL_DIR", REMNA_GOOD_DIR, 1);
        unsetenv("FAKE_REMNA_VERSION_OK");
        unsetenv("FAKE_REMNA_OPEN_OK");
        unsetenv("FAKE_REMNA_CONNECT_OK");
    }
    void TearDown() override
    {
        Log::internal::ThreadContext::clear();
        EXPECT_FALSE(loaded(REMNA_GOOD_DIR)) << "extension still loaded after the test";
        unsetenv("FAKE_REMNA_LOG");
    }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        std::ifstream file(logPath);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    std::string logPath;
};

std::shared_ptr<spdlog::logger> loggerFor(const std::shared_ptr<remna_sink>& sink)
{
    auto logger = std::make_shared<spdlog::logger>("KstNUC", sink);
    logger->set_level(spdlog::level::trace);
    return logger;
}

// Until a sender thread has counted once more, or until the deadline: on a loaded machine the
// senders may not run at all during a burst of rounds of the thread that loads and unloads.
void waitForAnotherCall(const std::atomic<long>& counter, std::chrono::steady_clock::time_point deadline)
{
    const long before = counter.load();
    while (counter.load() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

}  // namespace

TEST(RemnaPath, Table)
{
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "/opt/draxen/remna/bin/aarch64/remna.ext"},
        {"", "/opt/draxen/remna/bin/aarch64/remna.ext"},
        {"/usr/local/remna", "/usr/local/remna/bin/aarch64/remna.ext"},
        {"/usr/local/remna/", "/usr/local/remna/bin/aarch64/remna.ext"},
        {"/", "/bin/aarch64/remna.ext"},
        {"relative", "relative/bin/aarch64/remna.ext"},
    };
    for (const auto& c : cases) {
        if (c.first)
            setenv("DRAXEN_REMNA_INSTALL_DIR", c.first, 1);
        else
            unsetenv("DRAXEN_REMNA_INSTALL_DIR");
        EXPECT_EQ(Draxen::Internal::remnaExtensionPath(), c.second) << (c.first ? c.first : "(unset)");
    }
    unsetenv("DRAXEN_REMNA_INSTALL_DIR");
}

TEST(RemnaErrors, Texts)
{
    using namespace Draxen::Internal;
    EXPECT_STREQ(remna_ext_loading_error("/x/remna.ext").what(), "Cannot load /x/remna.ext");
    EXPECT_STREQ(missing_remna_ext_symbol("/x", "DraxenRemnaOpen").what(), "Missing symbol DraxenRemnaOpen in /x");
    EXPECT_STREQ(remna_ext_version_error().what(), "Invalid version 25.04.0.24");
    EXPECT_STREQ(remna_ext_open_error().what(), "Could not open remna");
}

TEST_F(RemnaSink, LoaderErrors)
{
    using namespace Draxen::Internal;
    try {
        RemnaExtRaw ext(extensionFile(REMNA_NOSYM_DIR));
        ADD_FAILURE() << "loaded without DraxenRemnaFormatShortString";
    } catch (const missing_remna_ext_symbol& e) {
        EXPECT_EQ(e.name(), "DraxenRemnaFormatShortString");
        EXPECT_EQ(e.path(), extensionFile(REMNA_NOSYM_DIR));
    }
    try {
        RemnaExtRaw ext("/nonexistent/remna.ext");
        ADD_FAILURE() << "loaded a missing file";
    } catch (const remna_ext_loading_error& e) {
        EXPECT_EQ(e.argument().rfind("/nonexistent/remna.ext, ", 0), 0u) << "the path, then the loader's text";
    }
    setenv("FAKE_REMNA_VERSION_OK", "0", 1);
    EXPECT_THROW(RemnaExtRaw(extensionFile(REMNA_GOOD_DIR)), remna_ext_version_error);
    setenv("FAKE_REMNA_VERSION_OK", "1", 1);
    setenv("FAKE_REMNA_OPEN_OK", "0", 1);
    EXPECT_THROW(RemnaExtRaw(extensionFile(REMNA_GOOD_DIR)), remna_ext_open_error);
    EXPECT_FALSE(loaded(REMNA_NOSYM_DIR));
}

// Each failure leaves the sink inert and the library closed again.
TEST_F(RemnaSink, FailuresCloseTheLibrary)
{
    struct Case {
        const char* installDir;
        const char* refuse;  // environment switch set to "0"
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"/nonexistent", nullptr, {}},
        {REMNA_NOSYM_DIR, nullptr, {}},
        {REMNA_GOOD_DIR, "FAKE_REMNA_VERSION_OK", {"validate 25 4 0"}},
        {REMNA_GOOD_DIR, "FAKE_REMNA_OPEN_OK", {"validate 25 4 0", "open"}},
        {REMNA_GOOD_DIR, "FAKE_REMNA_CONNECT_OK", {"validate 25 4 0", "open", "connect " + kClient + " = 0", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installDir) + " " + (c.refuse ? c.refuse : ""));
        std::remove(logPath.c_str());
        setenv("DRAXEN_REMNA_INSTALL_DIR", c.installDir, 1);
        if (c.refuse)
            setenv(c.refuse, "0", 1);
        {
            auto sink = std::make_shared<remna_sink>("KstNUC");
            EXPECT_FALSE(sink->connected());
            EXPECT_FALSE(loaded(c.installDir));
            loggerFor(sink)->info("dropped");
        }
        EXPECT_EQ(calls(), c.calls);
        if (c.refuse)
            unsetenv(c.refuse);
    }
}

TEST_F(RemnaSink, OneRecordAndVerbosities)
{
    {
        auto sink = std::make_shared<remna_sink>("KstNUC");
        ASSERT_TRUE(sink->connected());
        EXPECT_TRUE(loaded(REMNA_GOOD_DIR));
        auto logger = loggerFor(sink);
        Log::internal::ThreadContext::put("Component", "Export");
        Log::internal::ThreadContext::put("Function", "Write");
        logger->info("done");
        Log::internal::ThreadContext::clear();
        logger->trace("t");
        logger->debug("d");
        logger->warn("w");
        logger->error("e");
        logger->critical("c");
    }
    const std::vector<std::string> expected = {
        "validate 25 4 0",
        "open",
        "connect " + kClient + " = 256",
        "string 256 5 240 [Export] done [Function=Write]",
        "string 256 7 240 [KstNUC] t",
        "string 256 6 240 [KstNUC] d",
        "string 256 3 240 [KstNUC] w",
        "string 256 2 240 [KstNUC] e",
        "string 256 1 240 [KstNUC] c",
        "disconnect 256",
        "close",
    };
    EXPECT_EQ(calls(), expected);
}

// The viewer takes a NUL-terminated line: a NUL inside a value must not cut it.
TEST_F(RemnaSink, NulInsideAValueReachesTheViewerAsAnEscape)
{
    {
        auto logger = loggerFor(std::make_shared<remna_sink>("KstNUC"));
        Log::internal::ThreadContext::put("Path", std::string("a\0b", 3));
        logger->info("done");
        Log::internal::ThreadContext::clear();
    }
    const std::vector<std::string> lines = calls();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[3], "string 256 5 240 [KstNUC] done [Path=a\\0b]");
}

// A new configuration connects before the old logger's sink lets go, so the extension stays
// loaded across the exchange.
TEST_F(RemnaSink, ReconfigurationKeepsTheExtensionLoaded)
{
    auto first = std::make_shared<remna_sink>("KstNUC");
    auto second = std::make_shared<remna_sink>("KstNUC");
    first.reset();
    EXPECT_TRUE(loaded(REMNA_GOOD_DIR));
    loggerFor(second)->info("still here");
    second.reset();
    const std::vector<std::string> expected = {
        "validate 25 4 0",       "open", "connect " + kClient + " = 256", "connect " + kClient + " = 257",
        "disconnect 256", "string 257 5 240 [KstNUC] still here", "disconnect 257", "close"};
    EXPECT_EQ(calls(), expected);
}

// Senders keep logging while sinks come and go and the extension is loaded and unloaded again;
// the fake aborts if a line reaches it while it is closed.
TEST_F(RemnaSink, SendersDuringReconfigurationNeverReachAClosedLibrary)
{
    unsetenv("FAKE_REMNA_LOG");  // the fake then reads no file per call
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> current;
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            while (!stop.load()) {
                std::shared_ptr<spdlog::logger> logger;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    logger = current;
                }
                if (logger) {
                    logger->info("busy");
                    ++sent;
                }
            }
        });
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBound::kMs);
    for (int round = 0; round < 2000; ++round) {
        auto next = loggerFor(std::make_shared<remna_sink>("KstNUC"));
        {
            std::lock_guard<std::mutex> lock(mutex);
            current.swap(next);
        }
        next.reset();
        // Now and then the new logger stays until a sender has used it, so the exchanges meet
        // senders in the middle of a record however the threads are scheduled.
        if (round % 100 == 0)
            waitForAnotherCall(sent, giveUp);
        if (round % 3 == 2) {
            std::lock_guard<std::mutex> lock(mutex);
            current.reset();  // the last holder may be a sender: it unloads the extension then
        }
    }
    stop = true;
    for (auto& sender : senders)
        sender.join();
    current.reset();
    EXPECT_GT(sent.load(), 0);
}

// Two configurations in a row: the new sink connects before the old logger's sink disconnects.
TEST_F(RemnaSink, TwoConfigurationsInARow)
{
    logtest::LogStateGuard state;
    const std::string dir = logtest::makeTempDir();
    logtest::writeFile(dir + "/remna.xml", "<Settings><Logging><Sinks><Sink type='Remna'/></Sinks></Logging></Settings>");
    logtest::writeFile(dir + "/none.xml", "<Settings><Logging><Sinks/></Logging></Settings>");
    ASSERT_TRUE(Log::configure(dir + "/remna.xml", "KstNUC", "1.0.1", "CRV"));
    ASSERT_TRUE(Log::configure(dir + "/remna.xml", "KstNUC", "1.0.1", "CRV"));
    Log::Message("Export", Log::Level::Info)("Function", "Write")("done");
    ASSERT_TRUE(Log::configure(dir + "/none.xml", "KstNUC", "1.0.1", "CRV"));

    const std::vector<std::string> expected = {"validate 25 4 0",
                                               "open",
                                               "connect " + kClient + " = 256",
                                               "connect " + kClient + " = 257",
                                               "disconnect 256",
                                               "string 257 5 240 [Export] done [Function=Write]",
                                               "disconnect 257",
                                               "close"};
    EXPECT_EQ(calls(), expected);
}

// A refused extension leaves the sink inert without touching the configuration's result.
TEST_F(RemnaSink, RefusedExtensionDoesNotFailTheConfiguration)
{
    logtest::LogStateGuard state;
    const std::string dir = logtest::makeTempDir();
    logtest::writeFile(dir + "/remna.xml", "<Settings><Logging><Sinks><Sink type='Remna'/></Sinks></Logging></Settings>");
    setenv("FAKE_REMNA_VERSION_OK", "0", 1);
    logtest::ErrorLines errors;
    EXPECT_TRUE(Log::configure(dir + "/remna.xml", "KstNUC", "1.0.1", "CRV"));
    Log::Message("Export", Log::Level::Info)("dropped");
    EXPECT_EQ(spdlog::default_logger()->sinks().size(), 1u);
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("released"));
    EXPECT_TRUE(errors.lines().empty());
    EXPECT_EQ(calls(), std::vector<std::string>{"validate 25 4 0"});
    unsetenv("FAKE_REMNA_VERSION_OK");
}

// The handshake itself: senders announce themselves while an exclusive user loads and unloads
// the extension over and over; a sender that got the extension must find it open.
TEST_F(RemnaSink, SendersAndUnloadingHandshake)
{
    unsetenv("FAKE_REMNA_LOG");
    using Draxen::Internal::RemnaExtRaw;
    using Draxen::Internal::RemnaExtRawUser;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            while (!stop.load()) {
                RemnaExtRawUser user(false);
                if (RemnaExtRaw* ext = user.get()) {
                    ext->DraxenRemnaString(nullptr, 5, 240, "handshake");
                    ++calls;
                }
            }
        });
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitBound::kMs);
    for (int round = 0; round < 500; ++round) {
        RemnaExtRawUser exclusive(true);  // loads, then unloads as the only holder
        // Now and then the extension stays until a sender has used it, so the unloading meets
        // senders in the middle of a call however the threads are scheduled; the window of the
        // other rounds is too short to be met on a machine with few free cores.
        if (round % 100 == 0)
            waitForAnotherCall(calls, giveUp);
    }
    stop = true;
    for (auto& sender : senders)
        sender.join();
    EXPECT_GT(calls.load(), 0);
}
