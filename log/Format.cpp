/*
 * Maps Format values to and from their configuration words by position in kFormatNames, so the
 * table order must follow the enum numbers.
 */
#include "Format.h"

#include <strings.h>

namespace Log {

namespace {
const char* const kFormatNames[] = {
    "CRV_Default", "Spdlog", "Syslog_RFC5424", "CEF", "JSON", "JSON_Pretty", "GELF", "GELF_Pretty",
    "LEEF", "LEEF_NoSysLog", "ECS", "ECS_Pretty", "LTSV", "Logfmt", "Custom1", "Custom2",
};
constexpr int kFormatCount = sizeof kFormatNames / sizeof kFormatNames[0];
}  // namespace

const char* formatName(Format format)
{
    const auto index = static_cast<int>(format);
    // Any value outside the table, such as a cast of 16, yields an empty string.
    return index >= 0 && index < kFormatCount ? kFormatNames[index] : "";
}

std::string formatNames()
{
    std::string names;
    for (const char* name : kFormatNames) {
        if (!names.empty())
            names += ", ";
        names += name;
    }
    return names;
}

bool formatFromName(const std::string& name, Format& format)
{
    for (int i = 0; i < kFormatCount; ++i) {
        // strcasecmp lets "json_pretty" match JSON_Pretty at index 5. With no match, format is
        // left as it was.
        if (strcasecmp(name.c_str(), kFormatNames[i]) == 0) {
            format = static_cast<Format>(i);
            return true;
        }
    }
    return false;
}

}  // namespace Log
