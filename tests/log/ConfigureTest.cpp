/*
 * Checks Log::configure, fed either an XML settings file or a Log::Configuration, against the
 * spdlog default logger it installs: the sink kinds, the logger name, the level mirrored in
 * Log::g_LogLevel, and the error lines it writes. The fixture gives each test its own temporary
 * folder and holds a logtest::LogStateGuard for the test's duration. Tests that use relative file
 * paths switch the working folder to that temporary folder around the configure call and switch
 * back afterwards. Further tests cover the XML depth scanner xmlTextWithinLimits, the
 * case-insensitive name lookups, and how a later Initializer relates to an earlier configuration.
 */
#include "LogTestSupport.h"

#include "log/Configure.h"
#include "log/Log.h"
#include "log/XmlLimits.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/syslog_sink.h>
#include <spdlog/sinks/tcp_sink.h>
#include <spdlog/sinks/udp_sink.h>

#include <unistd.h>

#include <algorithm>

namespace {

// Names each sink by trying dynamic_cast against each known sink class in turn. Any sink that
// matches none is reported as "other", so an unexpected sink still shows up in the comparison.
std::vector<std::string> sinkKinds(const std::shared_ptr<spdlog::logger>& logger)
{
    std::vector<std::string> kinds;
    for (const auto& sink : logger->sinks()) {
        const spdlog::sinks::sink* s = sink.get();
        if (dynamic_cast<const spdlog::sinks::stdout_color_sink_mt*>(s))
            kinds.push_back("TerminalColored");
        else if (dynamic_cast<const spdlog::sinks::stdout_sink_mt*>(s))
            kinds.push_back("Terminal");
        else if (dynamic_cast<const spdlog::sinks::basic_file_sink_mt*>(s))
            kinds.push_back("File");
        else if (dynamic_cast<const spdlog::sinks::syslog_sink_mt*>(s))
            kinds.push_back("Syslog");
        else if (dynamic_cast<const spdlog::sinks::tcp_sink_mt*>(s))
            kinds.push_back("TCP");
        else if (dynamic_cast<const spdlog::sinks::udp_sink_mt*>(s))
            kinds.push_back("UDP");
        else
            kinds.push_back("other");
    }
    return kinds;
}

class ConfigureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = logtest::makeTempDir();
        ASSERT_FALSE(dir.empty());
        // Every test starts from the Info level, whatever an earlier test stored.
        Log::g_LogLevel.store(static_cast<std::int32_t>(Log::Level::Info));
    }

    // Writes the text under the temporary folder and returns the full path, ready to pass to
    // configure.
    std::string xmlFile(const std::string& name, const std::string& text)
    {
        const std::string path = dir + "/" + name;
        logtest::writeFile(path, text);
        return path;
    }

    logtest::LogStateGuard state;
    std::string dir;
};

// Wraps the fragment in the Settings and Logging elements that configure expects.
std::string settings(const std::string& logging) { return "<Settings><Logging>" + logging + "</Logging></Settings>"; }

// Builds one chain of elements as deep as levels; for example, nested(2) is "<a><a></a></a>", and
// each level adds 7 characters.
std::string nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

TEST_F(ConfigureTest, XmlFilesGiveResultErrorLinesLevelAndSinks)
{
    // Level is the expected numeric g_LogLevel; the rows show "warning" as 3, "Error" as 4 and
    // "Fatal" as 5. The rows also show which failures are silent: no Logging element, a
    // Windows-only sink, a sink with no type, and a TCP sink with no address or port 0 all produce
    // no error line.
    const struct {
        const char* name;
        std::string xml;  // empty: no path given; "-": a path to a missing file
        bool result;
        std::string errorStart;  // the only error line expected (empty: none)
        int level;
        std::vector<std::string> sinks;
    } cases[] = {
        {"no path", "", true, "", 2, {"TerminalColored"}},
        {"missing file", "-", false, "Failed to load XML file: ", 2, {"TerminalColored"}},
        {"lower-case root", "<settings><Logging/></settings>", false,
         "Invalid XML format: Root element 'Settings' not found", 2, {"TerminalColored"}},
        {"no Logging", "<Settings><Other/></Settings>", false, "", 2, {"TerminalColored"}},
        {"level warning", settings("<Level>warning</Level>"), true, "", 3, {"TerminalColored"}},
        {"unknown level", settings("<Level>Loud</Level><Sinks><Sink type='Terminal'/></Sinks>"), false,
         "Default log level set because provided value did not map to a valid level: Loud", 2, {"Terminal"}},
        {"empty Sinks", settings("<Level>Fatal</Level><Sinks/>"), true, "", 5, {}},
        {"both terminals", settings("<Sinks><Sink type='terminal'/><Sink type='TERMINALCOLORED'/></Sinks>"), true, "",
         2, {"TerminalColored"}},
        {"file sink appending", settings("<Sinks><Sink type='File' format='spdlog' mode='Append' file-path='a.log'/></Sinks>"),
         true, "", 2, {"File"}},
        {"invalid mode", settings("<Sinks><Sink type='File' mode='rotate' file-path='b.log'/></Sinks>"), true,
         "Invalid file mode: rotate", 2, {"File"}},
        {"unknown format", settings("<Sinks><Sink type='Terminal' format='Fancy'/></Sinks>"), false,
         "Unknown log format (setting kept): Fancy (accepted: CRV_Default, Spdlog, Syslog_RFC5424, CEF, JSON, "
         "JSON_Pretty, GELF, GELF_Pretty, LEEF, LEEF_NoSysLog, ECS, ECS_Pretty, LTSV, Logfmt, Custom1, Custom2)",
         2, {"Terminal"}},
        {"Windows-only sink", settings("<Sinks><Sink type='WinEventLog'/><Sink type='Terminal'/></Sinks>"), false, "", 2,
         {"Terminal"}},
        {"unknown type and no type", settings("<Sinks><Sink type='journal'/><Sink/></Sinks>"), true,
         "Unknown log sink type (sink skipped): journal (accepted: Terminal, TerminalColored, File, Syslog, "
         "SystemdJournal, WinEventLog, WinDebugConsole, TCP, UDP, Remna)",
         2, {}},
        {"callback from the file", settings("<Sinks><Sink type='Callback'/></Sinks>"), true,
         "Unknown log sink type (sink skipped): Callback (accepted: ", 2, {}},
        {"TCP without address", settings("<Sinks><Sink type='TCP' port='5000'/></Sinks>"), true, "", 2, {}},
        {"TCP port 0", settings("<Sinks><Sink type='TCP' address='127.0.0.1' port='0'/></Sinks>"), true, "", 2, {}},
        {"TCP port too large", settings("<Sinks><Sink type='TCP' address='127.0.0.1' port='70000' format='Spdlog'/></Sinks>"),
         false, "Invalid TCP port (sink skipped): 70000", 2, {}},
        {"UDP port negative", settings("<Sinks><Sink type='UDP' address='127.0.0.1' port='-1' format='Spdlog'/></Sinks>"),
         false, "Invalid UDP port (sink skipped): -1", 2, {}},
        {"syslog", settings("<Level>Error</Level><Sinks><Sink type='Syslog'/></Sinks>"), true, "", 4, {"Syslog"}},
        // Refused before parsing: the XML reader would recurse once per level and overflow the stack.
        {"60000 nested levels", settings("<Level>Error</Level>" + nested(60000)), false,
         "Failed to load XML file: elements nested deeper than", 2, {"TerminalColored"}},
        {"larger than a megabyte", settings("<Level>Error</Level><!--" + std::string(1100000, 'x') + "-->"), false,
         "Failed to load XML file: file larger than", 2, {"TerminalColored"}},
        {"nesting of 40 levels is read", settings("<Level>Error</Level>" + nested(40)), true, "", 4, {"TerminalColored"}},
    };
    // The level is reset to 2 before each row, so every row starts equal. A fresh ErrorLines per
    // row captures only that row's output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log::g_LogLevel.store(2);
        logtest::ErrorLines errors;
        std::string path;
        if (c.xml == "-")
            path = dir + "/missing.xml";
        else if (!c.xml.empty())
            path = xmlFile("case.xml", c.xml);
        // Relative file paths land in the temporary folder.
        const std::string cwd = std::getenv("PWD") ? std::getenv("PWD") : "";
        ASSERT_EQ(chdir(dir.c_str()), 0);
        const bool result = Log::configure(path, "KstNUC", "1.0.1", "CRV");
        if (!cwd.empty()) {
            ASSERT_EQ(chdir(cwd.c_str()), 0);
        }

        EXPECT_EQ(result, c.result);
        const auto lines = errors.lines();
        if (c.errorStart.empty()) {
            // The streamed message is evaluated only when the check fails, which means lines is
            // non-empty, so front() is never taken on an empty list.
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 1u);
            // An rfind at position 0 that returns 0 means the line starts with the expected
            // prefix; later text such as a path may vary.
            EXPECT_EQ(lines[0].rfind(c.errorStart, 0), 0u) << lines[0];
        }
        EXPECT_EQ(Log::g_LogLevel.load(), c.level);
        EXPECT_EQ(sinkKinds(spdlog::default_logger()), c.sinks);
        // The app name passed to configure becomes the default logger's name.
        EXPECT_EQ(spdlog::default_logger()->name(), "KstNUC");
        EXPECT_EQ(static_cast<int>(spdlog::default_logger()->level()), c.level);
    }
}

TEST(XmlLimits, CountsOnlyElementsThatStayOpen)
{
    // The cases show that comments and CDATA hide depth, yet tags inside a comment still count
    // toward a bound: nested(250), which has 500 tags, passes, while nested(257), which has 514,
    // fails.
    const std::string deep = nested(Log::internal::kMaxXmlDepth + 1);
    const struct {
        const char* name;
        std::string text;
        bool within;
    } cases[] = {
        {"at the limit", nested(Log::internal::kMaxXmlDepth), true},
        {"one past the limit", deep, false},
        {"unclosed past the limit", deep.substr(0, deep.size() / 2), false},
        {"empty elements do not nest", std::string("<r>") + [] {
             // Five hundred self-closing sinks under one root stay at depth 2, so the count must
             // not grow with each tag.
             std::string many;
             for (int i = 0; i < 500; ++i)
                 many += "<Sink type='a' />";
             return many;
         }() + "</r>", true},
        {"inside a comment", "<r><!--" + deep + "--></r>", true},
        {"inside CDATA", "<r><![CDATA[" + deep + "]]></r>", true},
        {"inside a comment, with the limit's worth of tags", "<!--" + nested(250) + "-->", true},
        {"more tags than the limit, however written", "<!--" + nested(257) + "-->", false},
        // Closing tags hidden where the scan would resume too early cannot offset the opening ones.
        {"closers inside declarations", [] {
             // Each round takes the first 120 characters of nested(40), which are the 40 openers,
             // and then hides 40 closers inside a declaration's quoted value. Twenty rounds leave
             // 800 open elements if those closers are ignored.
             std::string text;
             for (int i = 0; i < 20; ++i) {
                 text += nested(40).substr(0, 120) + "<?xml version='";
                 for (int j = 0; j < 40; ++j)
                     text += "</a>";
                 text += "'?>";
             }
             return text;
         }(), false},
        {"inside attribute values", "<r a='" + nested(100) + "' b=\"/>" + nested(100) + "\"></r>", true},
        {"closing tags keep the count down", nested(30) + nested(30) + nested(30), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        EXPECT_EQ(Log::internal::xmlTextWithinLimits(c.text, problem), c.within) << problem;
        // problem is filled exactly when the text is out of bounds.
        EXPECT_EQ(problem.empty(), c.within);
    }
}

TEST_F(ConfigureTest, ReadmeExampleConfiguresTwoSinksWithoutComplaint)
{
    const std::string readme = logtest::readFile(ROVIK_README);
    // Uses the first fenced xml block in the readme; 7 is the length of the "```xml\n" opener.
    const size_t start = readme.find("```xml\n");
    ASSERT_NE(start, std::string::npos);
    const size_t end = readme.find("```", start + 7);
    ASSERT_NE(end, std::string::npos);
    const std::string path = xmlFile("KstNUC.xml", readme.substr(start + 7, end - start - 7));

    logtest::ErrorLines errors;
    const std::string cwd = std::getenv("PWD") ? std::getenv("PWD") : "";
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const bool result = Log::configure(path, "KstNUC", "1.0.1", "CRV");
    if (!cwd.empty()) {
        ASSERT_EQ(chdir(cwd.c_str()), 0);
    }
    EXPECT_TRUE(result);
    EXPECT_TRUE(errors.lines().empty());
    // The readme example must produce a colored terminal sink followed by a file sink, at the
    // Debug level.
    EXPECT_EQ(sinkKinds(spdlog::default_logger()), (std::vector<std::string>{"TerminalColored", "File"}));
    EXPECT_EQ(Log::g_LogLevel.load(), static_cast<int>(Log::Level::Debug));
}

TEST_F(ConfigureTest, PortThatIsNotANumberChangesNothing)
{
    auto before = logtest::installCapture();
    const auto logger = spdlog::default_logger();
    logtest::ErrorLines errors;
    // A port of "x1" goes down the exception path rather than the range check. The logger object
    // and the level 2 stay as they were.
    const std::string path =
        xmlFile("port.xml", settings("<Level>Error</Level><Sinks><Sink type='UDP' address='127.0.0.1' port='x1'/></Sinks>"));
    EXPECT_FALSE(Log::configure(path, "KstNUC", "1.0.1", "CRV"));
    ASSERT_EQ(errors.lines().size(), 1u);
    EXPECT_EQ(errors.lines()[0].rfind("Exception during XML configuration: ", 0), 0u);
    EXPECT_EQ(spdlog::default_logger(), logger);
    EXPECT_EQ(Log::g_LogLevel.load(), 2);
}

TEST_F(ConfigureTest, FileSinkTruncatesOrAppends)
{
    const std::string path = dir + "/records.log";
    logtest::writeFile(path, "old line\n");
    Log::Configuration configuration;
    configuration.appName = "KstNUC";
    // fileAppend is left at its default for the first run, and the "old line" that was already in
    // the file must disappear.
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::File);
    configuration.filePath = path;

    ASSERT_TRUE(Log::configure(configuration));
    Log::Message("Export", Log::Level::Info)("first");
    spdlog::default_logger()->flush();
    std::string text = logtest::readFile(path);
    EXPECT_EQ(text.find("old line"), std::string::npos);
    EXPECT_NE(text.find("[KstNUC/Export]        first\n"), std::string::npos) << text;

    // The second configuration on the same path appends, so the first record survives next to the
    // second.
    configuration.fileAppend = true;
    ASSERT_TRUE(Log::configure(configuration));
    Log::Message("Export", Log::Level::Info)("second");
    spdlog::default_logger()->flush();
    text = logtest::readFile(path);
    EXPECT_NE(text.find("first\n"), std::string::npos);
    EXPECT_NE(text.find("second\n"), std::string::npos);
}

TEST_F(ConfigureTest, XmlFileSinkInCompactJsonAppends)
{
    const std::string log = dir + "/records.json";
    logtest::writeFile(log, "old line\n");
    // Lower-case format and mode names are accepted here.
    const std::string path = xmlFile(
        "json.xml", settings("<Sinks><Sink type='file' format='json' mode='append' file-path='" + log + "'/></Sinks>"));
    ASSERT_TRUE(Log::configure(path, "KstNUC", "1.0.1", "CRV"));
    EXPECT_EQ(sinkKinds(spdlog::default_logger()), std::vector<std::string>{"File"});
    Log::Message("Export", Log::Level::Info)("appended");
    // Replacing the default logger releases the file sink, so the file is complete before it is
    // read.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("released"));  // closes the file

    const std::string text = logtest::readFile(log);
    EXPECT_EQ(text.rfind("old line\n{ \"Timestamp\": ", 0), 0u) << text;
    EXPECT_NE(text.find(", \"Message\": \"appended\", "), std::string::npos) << text;
    // The file must hold the old line and then one compact JSON record: two newline characters in
    // total.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "one line per record";
}

TEST_F(ConfigureTest, FileThatCannotBeOpenedKeepsThePreviousLogger)
{
    logtest::installCapture();
    const auto logger = spdlog::default_logger();
    logtest::ErrorLines errors;
    Log::Configuration configuration;
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::File);
    // A regular file sits where a folder should be, so the log file under it cannot be created and
    // configure must fail.
    logtest::writeFile(dir + "/afile", "a file where a folder should be");
    configuration.filePath = dir + "/afile/x.log";
    configuration.level = Log::Level::Error;
    EXPECT_FALSE(Log::configure(configuration));
    ASSERT_EQ(errors.lines().size(), 1u);
    EXPECT_EQ(errors.lines()[0].rfind("Exception during log configuration: ", 0), 0u);
    EXPECT_EQ(spdlog::default_logger(), logger);
    EXPECT_EQ(Log::g_LogLevel.load(), 4) << "the level is taken before the sinks are built";
}

TEST_F(ConfigureTest, CustomPatternWithoutTextPrintsEmptyLines)
{
    const std::string path = dir + "/custom.log";
    // The sink asks for Custom1 while only CustomFormat2 is set, and each record then comes out as
    // an empty line.
    const std::string xml = settings("<Sinks><Sink type='File' format='Custom1' file-path='" + path +
                                     "'/></Sinks><CustomFormat2>%v</CustomFormat2>");
    ASSERT_TRUE(Log::configure(xmlFile("custom.xml", xml), "KstNUC", "1.0.1", "CRV"));
    Log::Message("C", Log::Level::Info)("text");
    Log::Message("C", Log::Level::Info)("text");
    spdlog::default_logger()->flush();
    EXPECT_EQ(logtest::readFile(path), "\n\n");
}

TEST_F(ConfigureTest, NamesOfFormatsAndSinkTypesIgnoreCase)
{
    Log::Format format;
    EXPECT_TRUE(Log::formatFromName("leef_nosyslog", format));
    EXPECT_EQ(format, Log::Format::LEEF_NoSysLog);
    // "CRV" is not a format name, and "Journal" fails while "SystemdJournal" passes, so names must
    // match exactly apart from letter case.
    EXPECT_FALSE(Log::formatFromName("CRV", format));
    Log::SinkType type;
    EXPECT_TRUE(Log::sinkTypeFromName("systemdjournal", type));
    EXPECT_EQ(type, Log::SinkType::SystemdJournal);
    EXPECT_FALSE(Log::sinkTypeFromName("Journal", type));
}

TEST_F(ConfigureTest, ConfigurationBeforeTheLoadTimeDefaultsStaysInForce)
{
    Log::Configuration configuration;
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::File);
    configuration.filePath = dir + "/early.log";
    ASSERT_TRUE(Log::configure(configuration));
    const auto logger = spdlog::default_logger();
    // After configure sets m_isInitialized, a later Initializer must neither replace the logger
    // nor switch it off.
    ASSERT_TRUE(Log::internal::Initializer::m_isInitialized);
    Log::internal::Initializer defaults;  // as if the library's own defaults ran later in the load sequence
    EXPECT_EQ(spdlog::default_logger(), logger);
    EXPECT_NE(logger->level(), spdlog::level::off);
}

}  // namespace
