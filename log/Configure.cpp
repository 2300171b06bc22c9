/*
 * Turns an XML settings file or a ready Configuration into spdlog's default logger. readXmlFile
 * checks limits, loads the document, finds Settings/Logging and hands that element to
 * parseXmlConfig. The public functions catch every exception, so callers see only a bool and the
 * lines sent to logErr. LoggerBuilder creates a logger named after the application at the level in
 * g_LogLevel, then attaches one sink per enabled type, each with its own formatter.
 * configure(Configuration) stores the level before building, so the builder's constructor picks it
 * up.
 */
#include "Configure.h"

#include "ExtensionSinks.h"
#include "FormatterFactory.h"
#include "LogError.h"
#include "Message.h"
#include "XmlLimits.h"
#include "formatters/pattern_formatters.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/syslog_sink.h>
#include <spdlog/sinks/tcp_sink.h>
#include <spdlog/sinks/udp_sink.h>
#include <spdlog/spdlog.h>

#include <tinyxml.h>

#include <unistd.h>

#include <exception>
#include <memory>

namespace Log {

namespace {

std::string hostName()
{
    char buffer[256] = {};
    // Passing one byte less than the zeroed buffer keeps a final NUL even when gethostname
    // truncates without terminating the name.
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return "unknown";
    return buffer;
}

// Reads the file into the configuration; false when the file was not read without complaint.
// Throws on values that cannot be converted.
bool readXmlFile(const std::string& path, Configuration& configuration)
{
    std::string problem;
    // The limit check runs before TinyXML touches the file; the problem text it fills in becomes
    // the detail of the error line.
    if (!internal::xmlFileWithinLimits(path, problem)) {
        internal::logErr("Failed to load XML file: ", problem);
        return false;
    }
    TiXmlDocument document;
    if (!document.LoadFile(path)) {
        internal::logErr("Failed to load XML file: ", document.ErrorDesc());
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root || root->ValueStr() != "Settings") {
        internal::logErr("Invalid XML format: Root element 'Settings' not found", "");
        return false;
    }
    const TiXmlElement* logging = root->FirstChildElement("Logging");
    // A Settings root without a Logging element returns false without reporting anything, and the
    // configuration keeps the values it already had.
    if (!logging)
        return false;
    return parseXmlConfig(logging, configuration);
}

// Builds the default logger; throws what spdlog throws (file not opened, server not reached, ...).
class LoggerBuilder {
public:
    explicit LoggerBuilder(const Configuration& configuration)
        : m_configuration(configuration), m_logger(std::make_shared<spdlog::logger>(configuration.appName))
    {
        // The level is read here rather than from the configuration, so a configuration without a
        // level keeps the current process-wide level.
        m_logger->set_level(static_cast<spdlog::level::level_enum>(g_LogLevel.load()));
    }

    void build()
    {
        const Configuration& c = m_configuration;
        // The colored sink takes precedence: with both terminal types enabled only one stdout sink
        // is added, so lines are not printed twice.
        if (c.has(SinkType::TerminalColored)) {
            addSink(c.terminalColoredFormat, [] {
                return std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
            });
        } else if (c.has(SinkType::Terminal)) {
            addSink(c.terminalFormat, [] { return std::make_shared<spdlog::sinks::stdout_sink_mt>(); });
        }
        // An empty path skips the file sink without clearing m_complete. The second argument means
        // truncate, so fileAppend false empties the file on open.
        if (c.has(SinkType::File) && !c.filePath.empty()) {
            addSink(c.fileFormat, [&c] {
                return std::make_shared<spdlog::sinks::basic_file_sink_mt>(c.filePath, !c.fileAppend);
            });
        }
        if (c.has(SinkType::WinEventLog) || c.has(SinkType::WinDebugConsole))
            m_complete = false;  // no such sinks on this platform
        if (c.has(SinkType::Syslog)) {
            auto sink = std::make_shared<spdlog::sinks::syslog_sink_mt>(
                c.appName, 0, static_cast<int>(c.syslogFacility * 8), true /* use our pattern */);
            sink->set_formatter(formatters::makeSyslogSinkFormatter());
            m_logger->sinks().push_back(std::move(sink));
        }
        if (c.has(SinkType::SystemdJournal))
            addExtensionSink(SinkType::SystemdJournal);
        // Without a callback function the sink is skipped and the build still counts as complete.
        if (c.has(SinkType::Callback) && c.callback)
            addExtensionSink(SinkType::Callback);
        // The && order means portValid only runs for a non-empty address and a non-zero port. A
        // zero port skips the sink silently; 70000 logs an error and clears m_complete.
        if (c.has(SinkType::TCP) && !c.tcpAddress.empty() && c.tcpPort != 0 && portValid(c.tcpPort, SinkType::TCP)) {
            addSink(c.tcpFormat, [&c] {
                spdlog::sinks::tcp_sink_config config(c.tcpAddress, c.tcpPort);
                // Connecting at construction makes an unreachable server throw out of build(), so
                // configure returns false and the previous default logger stays installed.
                config.lazy_connect = false;
                return std::make_shared<spdlog::sinks::tcp_sink_mt>(config);
            });
        }
        if (c.has(SinkType::UDP) && !c.udpAddress.empty() && c.udpPort != 0 && portValid(c.udpPort, SinkType::UDP)) {
            addSink(c.udpFormat, [&c] {
                return std::make_shared<spdlog::sinks::udp_sink_mt>(
                    spdlog::sinks::udp_sink_config(c.udpAddress, static_cast<std::uint16_t>(c.udpPort)));
            });
        }
        if (c.has(SinkType::Remna))
            addExtensionSink(SinkType::Remna);
    }

    bool complete() const { return m_complete; }
    std::shared_ptr<spdlog::logger> logger() const { return m_logger; }

private:
    template <typename MakeSink>
    void addSink(Format format, MakeSink makeSink)
    {
        auto formatter = formatters::makeFormatter(format, m_configuration);
        spdlog::sink_ptr sink = makeSink();
        sink->set_formatter(std::move(formatter));
        m_logger->sinks().push_back(std::move(sink));
    }

    void addExtensionSink(SinkType type)
    {
        // A nullptr, such as a journal that failed to load, is dropped without clearing
        // m_complete.
        if (spdlog::sink_ptr sink = sinks::buildExtensionSink(type, m_configuration))
            m_logger->sinks().push_back(std::move(sink));
    }

    // A port outside 1..65535 would silently wrap to another port.
    bool portValid(std::int32_t port, SinkType type)
    {
        if (port >= 1 && port <= 65535)
            return true;
        internal::logErr(std::string("Invalid ") + sinkTypeName(type) + " port (sink skipped): ", std::to_string(port));
        m_complete = false;
        return false;
    }

    // Held by reference: the builder and the lambdas that capture c must not outlive the caller's
    // Configuration.
    const Configuration& m_configuration;
    std::shared_ptr<spdlog::logger> m_logger;
    bool m_complete = true;
};

}  // namespace

bool readConfiguration(const std::string& xmlPath, Configuration& configuration)
{
    try {
        // Conversion errors thrown by parseXmlConfig become false here instead of leaving the
        // function.
        return readXmlFile(xmlPath, configuration);
    } catch (const std::exception& e) {
        internal::logErr("Exception during XML configuration: ", e.what());
    } catch (...) {
        internal::logErr("Unknown exception during XML configuration", "");
    }
    return false;
}

bool configure(const std::string& xmlPath, const std::string& appName, const std::string& appVersion,
               const std::string& vendor)
{
    Configuration configuration;
    bool fileRead = true;
    try {
        configuration.appName = appName;
        configuration.appVersion = appVersion;
        configuration.vendor = vendor;
        configuration.hostname = hostName();
        // With an empty path, fileRead stays true and the configuration's defaults plus the given
        // names are applied.
        if (!xmlPath.empty())
            fileRead = readXmlFile(xmlPath, configuration);
    } catch (const std::exception& e) {
        internal::logErr("Exception during XML configuration: ", e.what());
        // A failure before the apply step leaves the current logger untouched.
        return false;
    } catch (...) {
        internal::logErr("Unknown exception during XML configuration", "");
        return false;
    }
    // The configuration is applied even when the file was not read cleanly, so whatever values
    // were taken still take effect while the result is false.
    const bool applied = configure(configuration);
    return fileRead && applied;
}

bool configure(const Configuration& configuration)
{
    try {
        // The level is stored before the builder is made, since its constructor reads g_LogLevel.
        if (configuration.level)
            g_LogLevel.store(static_cast<std::int32_t>(*configuration.level));
        LoggerBuilder builder(configuration);
        builder.build();
        spdlog::set_default_logger(builder.logger());
        // Set even when a sink was skipped, so a later Initializer does not switch spdlog back
        // off.
        internal::Initializer::m_isInitialized = true;
        // False when a sink was skipped, although the logger is already installed.
        return builder.complete();
    } catch (const std::exception& e) {
        internal::logErr("Exception during log configuration: ", e.what());
    } catch (...) {
        internal::logErr("Unknown exception during log configuration.", "");
    }
    return false;
}

}  // namespace Log
