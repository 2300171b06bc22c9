// Reading the "Logging" element of the configuration file.

#include "Configure.h"
#include "LogError.h"

#include <tinyxml.h>

#include <strings.h>

#include <string>

namespace Log {

namespace {

// Matches case-insensitively and turns the matching position into the Level by cast, so "warning"
// yields static_cast<Level>(3). An unknown name leaves level unchanged and returns false.
bool levelFromName(const char* name, Level& level)
{
    static const char* const kNames[] = {"Trace", "Debug", "Info", "Warning", "Error", "Fatal"};
    for (int i = 0; i < 6; ++i) {
        if (strcasecmp(name, kNames[i]) == 0) {
            level = static_cast<Level>(i);
            return true;
        }
    }
    return false;
}

// A missing or empty attribute leaves its field unchanged.
const char* attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value && *value ? value : nullptr;
}

void readFormat(const TiXmlElement* sink, Format& field, bool& complete)
{
    if (const char* name = attribute(sink, "format")) {
        // An unknown name keeps the previous format, logs the accepted names and marks the
        // configuration incomplete for the caller.
        if (!formatFromName(name, field)) {
            internal::logErr("Unknown log format (setting kept): ",
                             std::string(name) + " (accepted: " + formatNames() + ")");
            complete = false;
        }
    }
}

void readEndpoint(const TiXmlElement* sink, std::string& address, std::int32_t& port)
{
    if (const char* text = attribute(sink, "port"))
        port = std::stoi(text);  // throws on text that is not a number
    if (const char* text = attribute(sink, "address"))
        address = text;
}

void readFile(const TiXmlElement* sink, Configuration& configuration)
{
    if (const char* path = attribute(sink, "file-path"))
        configuration.filePath = path;
    // An unrecognised mode is logged and leaves fileAppend as it was, but unlike a bad format it
    // does not clear complete.
    if (const char* mode = attribute(sink, "mode")) {
        if (strcasecmp(mode, "append") == 0)
            configuration.fileAppend = true;
        else if (strcasecmp(mode, "truncate") == 0)
            configuration.fileAppend = false;
        else
            internal::logErr("Invalid file mode: ", mode);
    }
}

void readSinks(const TiXmlElement* sinks, Configuration& configuration, bool& complete)
{
    // Clearing first makes the file's Sink list replace any sink set already in the configuration,
    // so a Sinks element with no usable Sink leaves no sinks at all.
    configuration.sinks = 0;
    for (const TiXmlElement* sink = sinks->FirstChildElement("Sink"); sink; sink = sink->NextSiblingElement("Sink")) {
        const char* typeName = sink->Attribute("type");
        // A Sink without a type attribute is skipped silently.
        if (!typeName)
            continue;
        SinkType type;
        // Callback is refused like an unknown word, as SinkType.h reserves it for configuration in
        // code.
        if (!sinkTypeFromName(typeName, type) || type == SinkType::Callback) {
            internal::logErr("Unknown log sink type (sink skipped): ",
                             std::string(typeName) + " (accepted: " + fileSinkTypeNames() + ")");
            continue;
        }
        // The bit is set before the attributes are read, so a sink with no optional attributes
        // still takes effect with the current defaults. A repeated Sink of the same type
        // overwrites the earlier one's values.
        configuration.set(type);
        switch (type) {
        case SinkType::Terminal:
            readFormat(sink, configuration.terminalFormat, complete);
            break;
        case SinkType::TerminalColored:
            readFormat(sink, configuration.terminalColoredFormat, complete);
            break;
        case SinkType::WinDebugConsole:
            readFormat(sink, configuration.winDebugConsoleFormat, complete);
            break;
        case SinkType::File:
            readFormat(sink, configuration.fileFormat, complete);
            readFile(sink, configuration);
            break;
        case SinkType::TCP:
            readFormat(sink, configuration.tcpFormat, complete);
            readEndpoint(sink, configuration.tcpAddress, configuration.tcpPort);
            break;
        case SinkType::UDP:
            readFormat(sink, configuration.udpFormat, complete);
            readEndpoint(sink, configuration.udpAddress, configuration.udpPort);
            break;
        // Syslog, SystemdJournal, WinEventLog and Remna take no attributes here; they only set
        // their bit.
        default:
            break;
        }
    }
}

void readText(const TiXmlElement* logging, const char* name, std::string& field)
{
    if (const TiXmlElement* element = logging->FirstChildElement(name)) {
        const char* text = element->GetText();
        // Empty or missing text keeps the field's current value.
        if (text && *text)
            field = text;
    }
}

}  // namespace

bool parseXmlConfig(const TiXmlElement* logging, Configuration& configuration)
{
    // complete turns false only for an unmapped level or format name; other problems are logged
    // without changing it.
    bool complete = true;
    if (const TiXmlElement* levelElement = logging->FirstChildElement("Level")) {
        const char* text = levelElement->GetText();
        // An empty or absent Level element keeps the configured level and is not counted as a
        // problem.
        if (text && *text) {
            Level level;
            if (levelFromName(text, level)) {
                configuration.level = level;
            } else {
                internal::logErr("Default log level set because provided value did not map to a valid level: ", text);
                complete = false;
            }
        }
    }
    // Without a Sinks element the existing sink set is kept.
    if (const TiXmlElement* sinks = logging->FirstChildElement("Sinks"))
        readSinks(sinks, configuration, complete);
    readText(logging, "CustomFormat1", configuration.customFormat1);
    readText(logging, "CustomFormat2", configuration.customFormat2);
    return complete;
}

}  // namespace Log
