#pragma once
// logfmt line: space-separated key=value pairs, values quoted when they need it.

#include "format_support.h"

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

class logfmt_formatter : public spdlog::formatter {
public:
    explicit logfmt_formatter(const Identity& identity);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    // A value holding a space, control character, backslash, quote or '=' is quoted, with a
    // escapes of a JSON string inside (a backslash before each quote and backslash, "\n",
    // "\t" and the like for control characters); any other value is written as
    // it is. Key bytes of these kinds become '_'.
    static std::string escapeValue(const std::string& value);

private:
    std::string m_hostname;
    std::string m_appName;
    std::string m_appVersion;
};

}  // namespace formatters
}  // namespace Log
