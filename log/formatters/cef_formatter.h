#pragma once
// ArcSight Common Event Format line.

#include "format_support.h"

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

class cef_formatter : public spdlog::formatter {
public:
    explicit cef_formatter(const Identity& identity);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    // Header fields: a backslash before '\' and '|'; line breaks and NUL become "\n", "\r" and
    // "\0" so a field can neither start a forged second record nor end the line early.
    static std::string escapeField(const std::string& text);
    // Extension keys and values: as escapeField, plus a backslash before '='.
    static void appendEscapedExtension(spdlog::memory_buf_t& dest, const std::string& text);

private:
    std::string m_prefix;  // "host CEF:1|vendor|product|version|"
};

}  // namespace formatters
}  // namespace Log
