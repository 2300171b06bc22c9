#pragma once
// Level tables of the structured formats and sinks, indexed by level 0..6 (Trace, Debug, Info,
// Warning, Error, Fatal, off). Fatal maps to different severities per format on purpose: each
// table follows what its collector expects.

#include <spdlog/common.h>

#include <array>
#include <cstdint>
#include <string>

namespace Log {
namespace formatters {
namespace levels {

// Level of a record as index 0..6, whatever spdlog handed us (anything else counts as off).
inline int index(spdlog::level::level_enum level)
{
    const int value = static_cast<int>(level);
    return value < 0 || value > 6 ? 6 : value;
}

// RFC 5424 / LEEF syslog header, JSON "SyslogLevel", GELF "level".
constexpr int kSyslogSeverity[7] = {7, 7, 6, 4, 3, 1, 6};
constexpr const char* kCefSeverity[7] = {"0", "2", "4", "6", "8", "10", "0"};
constexpr int kLeefSeverity[7] = {2, 3, 5, 6, 8, 9, 0};
constexpr const char* kLevelName[7] = {"Trace", "Debug", "Info", "Warning", "Error", "Fatal", "Off"};
// spdlog's own level names.
constexpr const char* kSpdlogName[7] = {"trace", "debug", "info", "warning", "error", "critical", "off"};

// Facilities above 23 do not exist in syslog; they fall back to user-level.
inline uint32_t effectiveFacility(uint32_t facility) { return facility > 23 ? 1 : facility; }

// The syslog header's "<PRI>1 " per level, PRI = facility * 8 + severity.
inline std::array<std::string, 7> priorityPrefixes(uint32_t facility)
{
    const uint32_t effective = effectiveFacility(facility);
    std::array<std::string, 7> prefixes;
    for (size_t i = 0; i < prefixes.size(); ++i)
        prefixes[i] = "<" + std::to_string(effective * 8 + kSyslogSeverity[i]) + ">1 ";
    return prefixes;
}

}  // namespace levels
}  // namespace formatters
}  // namespace Log
