#pragma once
// Sink bits of a configuration's sink set; the names are the words of the configuration file.

#include <cstdint>
#include <string>

namespace Log {

enum class SinkType : std::uint32_t {
    Terminal = 0x1,
    TerminalColored = 0x2,
    File = 0x4,
    Syslog = 0x8,
    SystemdJournal = 0x10,
    WinEventLog = 0x20,      // recognised; none on this platform
    WinDebugConsole = 0x40,  // recognised; none on this platform
    Callback = 0x80,         // only through Log::configure(Configuration)
    TCP = 0x100,
    UDP = 0x200,
    Remna = 0x400,
};

const char* sinkTypeName(SinkType type);
// Case-insensitive lookup of a configuration word; false when it names no sink type.
bool sinkTypeFromName(const std::string& name, SinkType& type);
// The words a configuration file may give as a sink's "type" (every type but Callback),
// joined by ", ".
std::string fileSinkTypeNames();

}  // namespace Log
