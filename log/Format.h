#pragma once
// Output formats of the sinks; the names are the words of the configuration file.

#include <cstdint>
#include <string>

namespace Log {

enum class Format : std::int32_t {
    CRV_Default = 0,
    Spdlog = 1,
    Syslog_RFC5424 = 2,
    CEF = 3,
    JSON = 4,
    JSON_Pretty = 5,
    GELF = 6,
    GELF_Pretty = 7,
    LEEF = 8,
    LEEF_NoSysLog = 9,
    ECS = 10,
    ECS_Pretty = 11,
    LTSV = 12,
    Logfmt = 13,
    Custom1 = 14,
    Custom2 = 15,
};

// The format's configuration word, e.g. "JSON_Pretty".
const char* formatName(Format format);
// Case-insensitive lookup of a configuration word; false when it names no format.
bool formatFromName(const std::string& name, Format& format);
// Every format's configuration word, joined by ", ".
std::string formatNames();

}  // namespace Log
