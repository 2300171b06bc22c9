// A host program with its own spdlog loads a module that carries the logging library: neither
// side may see or replace the other's default logger.

#include "LogTestSupport.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

TEST(HostIsolation, ModuleLoggerStaysOutOfTheHostRegistry)
{
    auto hostSink = logtest::installCapture("host");
    const auto hostLogger = spdlog::default_logger();
    const std::string file = logtest::makeTempDir() + "/module.log";

    void* module = dlopen(KSTLOG_HOST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(dlsym(module, "_ZN3Log9configureERKNS_13ConfigurationE"), nullptr) << "the library's API is not exported";
    auto entry = reinterpret_cast<int (*)(const char*)>(dlsym(module, "kstlogTestConfigureAndLog"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(file.c_str()), 1);

    EXPECT_EQ(spdlog::default_logger(), hostLogger);
    EXPECT_EQ(spdlog::get("KstNUC"), nullptr);
    EXPECT_TRUE(hostSink->records().empty());
    EXPECT_EQ(dlclose(module), 0);

    const std::string text = logtest::readFile(file);
    EXPECT_NE(text.find("[KstNUC/Module]        from the module\n"), std::string::npos) << text;
    spdlog::info("host still logs");
    ASSERT_EQ(hostSink->records().size(), 1u);
}

// A host whose static object outlives the module's state: the module was loaded after the
// object was built, so at exit its logger, registry and thread context go first.
struct SendsAtExit {
    ~SendsAtExit()
    {
        if (send)
            send("after teardown");
    }
    void (*send)(const char*) = nullptr;
};

void loadLogAndExit(const std::string& file)
{
    static SendsAtExit last;  // registered for exit before the module's own objects
    void* module = dlopen(KSTLOG_HOST_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        std::_Exit(3);
    auto configure = reinterpret_cast<void (*)(const char*)>(dlsym(module, "kstlogTestConfigureFile"));
    auto send = reinterpret_cast<void (*)(const char*)>(dlsym(module, "kstlogTestSend"));
    if (!configure || !send)
        std::_Exit(4);
    last.send = send;
    configure(file.c_str());
    send("before exit");
    std::exit(0);
}

TEST(HostIsolation, RecordSentAfterTheModulesTeardownIsDropped)
{
    // The same path in the fresh process, which runs this body again up to the statement.
    const std::string file = ::testing::TempDir() + "kstlog_host_exit.log";
    std::remove(file.c_str());
    // A fresh process, in which the module is loaded only after the host's object is built.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadLogAndExit(file), ::testing::ExitedWithCode(0), "");
    const std::string text = logtest::readFile(file);
    EXPECT_NE(text.find("before exit"), std::string::npos) << text;
    EXPECT_EQ(text.find("after teardown"), std::string::npos) << text;
}

}  // namespace
