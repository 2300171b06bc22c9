// Log::configure builds every format by its name and the callback sink from a configuration.

#include "LogTestSupport.h"
#include "fmt_json_parser.h"

#include "log/Configure.h"
#include "log/Log.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each test gets a new temporary directory and an Info threshold.
class ConfigureFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = logtest::makeTempDir();
        ASSERT_FALSE(dir.empty());
        Log::g_LogLevel.store(static_cast<std::int32_t>(Log::Level::Info));
    }

    // Configures a file sink in `format`, sends one record and returns the file's text.
    std::string lineIn(const std::string& format, bool* ok)
    {
        // Each format writes its own log file and settings file, named after the format, so the
        // cases in one test never share a file.
        const std::string log = dir + "/" + format + ".log";
        const std::string xml = dir + "/" + format + ".xml";
        // The settings hold one File sink in the given format, plus the two custom patterns that
        // the Custom1 and custom2 cases use.
        logtest::writeFile(xml, "<Settings><Logging><Sinks><Sink type='File' format='" + format + "' file-path='" + log +
                                    "'/></Sinks><CustomFormat1>c1 %v</CustomFormat1><CustomFormat2>c2 %v</CustomFormat2>"
                                    "</Logging></Settings>");
        *ok = Log::configure(xml, "KstNUC", "1.0.1", "CRV");
        // Error passes the Info threshold, and the Component and Function fields feed the checks
        // for each format.
        Log::Message("Export", Log::Level::Error)("Function", "Write")("done");
        // The flush puts the record in the file before the sink is released below.
        spdlog::default_logger()->flush();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("released"));  // closes the file
        return logtest::readFile(log);
    }

    logtest::LogStateGuard state;
    std::string dir;
};

}  // namespace

TEST_F(ConfigureFormats, EveryFormatNameBuildsItsFormatter)
{
    struct Case {
        const char* name;
        const char* contains;
    };
    // custom2 is written in lower case and still configures, so format names are not matched by
    // exact case.
    const Case cases[] = {
        {"CRV_Default", "KstNUC/Export"},
        {"Spdlog", "[KstNUC] [error] "},
        {"Syslog_RFC5424", " Export [KstNUC@4294967295 Function=\"Write\"] done"},
        {"CEF", "|CRV|KstNUC|1.0.1|Export|done|8|pid="},
        {"JSON", "\"LogLevel\": \"Error\""},
        {"JSON_Pretty", "{ \n\t\"Timestamp\": "},
        {"GELF", "\"version\": \"1.1\""},
        {"GELF_Pretty", "{ \n\t\"version\": \"1.1\""},
        {"LEEF", ">1 "},
        {"LEEF_NoSysLog", "\tdevTime="},
        {"ECS", "\"event.dataset\": \"KstNUC.Export\""},
        {"ECS_Pretty", "{\n\t\"@timestamp\": "},
        {"LTSV", "\tlevel:error\tmessage:done\t"},
        {"Logfmt", " level=error msg=done "},
        {"Custom1", "c1 done"},
        {"custom2", "c2 done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        const std::string text = lineIn(c.name, &ok);
        EXPECT_TRUE(ok);
        EXPECT_NE(text.find(c.contains), std::string::npos) << text;
        const std::string name = c.name;
        // JSON, GELF and ECS lines must also parse as strict JSON.
        if (name.find("JSON") == 0 || name.find("GELF") == 0 || name.find("ECS") == 0) {
            EXPECT_NO_THROW(jsontest::Parser::parse(text)) << text;
        }
    }
}

TEST_F(ConfigureFormats, CallbackSinkGetsTheConfiguredFormat)
{
    std::vector<std::string> lines;
    Log::Configuration configuration;
    // The callback sink hands each formatted line to configuration.callback.
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::Callback);
    configuration.appName = "KstNUC";
    configuration.hostname = "host1";
    configuration.callbackFormat = Log::Format::GELF;
    configuration.callback = [&](const char* line) { lines.emplace_back(line); };
    ASSERT_TRUE(Log::configure(configuration));
    Log::Message("Export", Log::Level::Warning)("Function", "Write")("through the hook");

    ASSERT_EQ(lines.size(), 1u);
    const jsontest::Value record = jsontest::Parser::parse(lines[0]);
    EXPECT_EQ(record["short_message"].text, "through the hook");
    // GELF gives the syslog number, 4 for a warning, and puts an underscore in front of each
    // field, the component included.
    EXPECT_EQ(record["level"].text, "4");
    EXPECT_EQ(record["_Component"].text, "Export");
    EXPECT_EQ(record["_Function"].text, "Write");
    EXPECT_EQ(record["host"].text, "host1");

    // Without a hook the bit builds nothing.
    configuration.callback = nullptr;
    ASSERT_TRUE(Log::configure(configuration));
    EXPECT_TRUE(spdlog::default_logger()->sinks().empty());
}
