#pragma once
// RFC 5424 syslog line with the record's fields as one structured-data element.

#include "format_support.h"

#include <spdlog/formatter.h>

#include <array>
#include <string>

namespace Log {
namespace formatters {

class syslog_formatter : public spdlog::formatter {
public:
    explicit syslog_formatter(const Identity& identity);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    // A backslash before every '"', '\' and ']' (RFC 5424 PARAM-VALUE).
    static void appendEscapedParam(spdlog::memory_buf_t& dest, const std::string& value);

private:
    std::array<std::string, 7> m_priorities;  // "<PRI>1 " per level
    std::string m_header;                      // "host app pid "
    std::string m_sdId;                        // "app@4294967295"
};

}  // namespace formatters
}  // namespace Log
