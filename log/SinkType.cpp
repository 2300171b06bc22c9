/*
 * Maps each sink bit to its configuration word through one table that all three lookups scan in
 * order. sinkTypeFromName compares case-insensitively, so "syslog" yields SinkType::Syslog.
 * sinkTypeName returns an empty string for a value missing from the table, such as a combination
 * of bits.
 */
#include "SinkType.h"

#include <strings.h>

namespace Log {

namespace {
struct SinkName {
    SinkType type;
    const char* name;
};
const SinkName kSinkNames[] = {
    {SinkType::Terminal, "Terminal"},
    {SinkType::TerminalColored, "TerminalColored"},
    {SinkType::File, "File"},
    {SinkType::Syslog, "Syslog"},
    {SinkType::SystemdJournal, "SystemdJournal"},
    {SinkType::WinEventLog, "WinEventLog"},
    {SinkType::WinDebugConsole, "WinDebugConsole"},
    {SinkType::Callback, "Callback"},
    {SinkType::TCP, "TCP"},
    {SinkType::UDP, "UDP"},
    {SinkType::Remna, "Remna"},
};
}  // namespace

const char* sinkTypeName(SinkType type)
{
    for (const auto& entry : kSinkNames)
        if (entry.type == type)
            return entry.name;
    return "";
}

std::string fileSinkTypeNames()
{
    std::string names;
    for (const auto& entry : kSinkNames) {
        // Callback is left out so the list matches the words the XML reader accepts.
        if (entry.type == SinkType::Callback)
            continue;
        if (!names.empty())
            names += ", ";
        names += entry.name;
    }
    return names;
}

bool sinkTypeFromName(const std::string& name, SinkType& type)
{
    for (const auto& entry : kSinkNames) {
        if (strcasecmp(name.c_str(), entry.name) == 0) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

}  // namespace Log
