/*
 * Settings record for the logger, grouped by sink. sinks is a bit mask of SinkType values.
 */
#pragma once
// Everything Log::configure needs to build the default logger.

#include "Format.h"
#include "Level.h"
#include "SinkType.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Log {

struct Configuration {
    // By default only the coloured terminal sink is on.
    std::uint32_t sinks = static_cast<std::uint32_t>(SinkType::TerminalColored);
    std::optional<Level> level;  // unset keeps Log::g_LogLevel
    std::string vendor = "CRV";
    std::string appName;
    std::string appVersion;
    std::string hostname;
    Format terminalFormat = Format::CRV_Default;
    Format terminalColoredFormat = Format::CRV_Default;
    Format winDebugConsoleFormat = Format::CRV_Default;
    Format fileFormat = Format::CRV_Default;
    std::string filePath = "logfile.log";
    bool fileAppend = false;
    std::string customFormat1;
    std::string customFormat2;
    // An empty std::function means no callback sink function was given.
    std::function<void(const char*)> callback;  // empty = unset
    Format callbackFormat = Format::CRV_Default;
    std::string tcpAddress;
    std::int32_t tcpPort = 0;
    Format tcpFormat = Format::GELF;
    std::string udpAddress;
    std::int32_t udpPort = 0;
    Format udpFormat = Format::GELF;
    std::uint32_t syslogFacility = 1;

    bool has(SinkType type) const { return (sinks & static_cast<std::uint32_t>(type)) != 0; }
    // set only ORs a bit in; nothing here clears one, and has tests a single type's bits.
    void set(SinkType type) { sinks |= static_cast<std::uint32_t>(type); }
};

}  // namespace Log
