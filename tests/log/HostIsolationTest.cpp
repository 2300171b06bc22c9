// A host program with its own spdlog loads a module that carries the logging library: neither
// side may see or replace the other's default logger.

#include "LogTestSupport.h"

#include <dlfcn.h>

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

}  // namespace
