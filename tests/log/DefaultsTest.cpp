// Runs in a process of its own, before anything configures the library.

#include "LogTestSupport.h"

#include "log/Configure.h"
#include "log/Message.h"

namespace {

TEST(LoadTimeDefaults, RecordsPassTheLevelButNothingIsWritten)
{
    EXPECT_TRUE(Log::internal::Initializer::m_isInitialized);
    EXPECT_EQ(Log::g_LogLevel.load(), static_cast<std::int32_t>(Log::Level::Info));
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::off);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Log::Message("Logging", Log::Level::Fatal)("Version", "1.0.1")("nothing anywhere");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LoadTimeDefaults, DefaultLoggerCarriesTheColumnarFormatWithAppNameDash)
{
    auto logger = spdlog::default_logger();
    logger->set_level(spdlog::level::info);  // switched on by hand to see what the defaults left
    testing::internal::CaptureStdout();
    Log::Message("", Log::Level::Info)("Key", "v")("visible");
    const std::string out = testing::internal::GetCapturedStdout();
    logger->set_level(spdlog::level::off);
    EXPECT_NE(out.find("] [-]" + std::string(20, ' ') + "visible [Key=v]\n"), std::string::npos) << out;
}

}  // namespace
