#pragma once
// Level tables of the structured formats, indexed by level 0..6 (Trace, Debug, Info, Warning,
// Error, Fatal, off). Fatal maps to different severities per format on purpose: each table
// follows what its collector expects.

#include <cstdint>

namespace Log {
namespace formatters {
namespace levels {

constexpr const char* kComponentKey = "Component";

// RFC 5424 / LEEF syslog header, JSON "SyslogLevel", GELF "level".
constexpr int kSyslogSeverity[7] = {7, 7, 6, 4, 3, 1, 6};
constexpr const char* kCefSeverity[7] = {"0", "2", "4", "6", "8", "10", "0"};
constexpr int kLeefSeverity[7] = {2, 3, 5, 6, 8, 9, 0};
constexpr const char* kLevelName[7] = {"Trace", "Debug", "Info", "Warning", "Error", "Fatal", "Off"};
// spdlog's own level names.
constexpr const char* kSpdlogName[7] = {"trace", "debug", "info", "warning", "error", "critical", "off"};

// Facilities above 23 do not exist in syslog; they fall back to user-level.
inline uint32_t effectiveFacility(uint32_t facility) { return facility > 23 ? 1 : facility; }

}  // namespace levels
}  // namespace formatters
}  // namespace Log
