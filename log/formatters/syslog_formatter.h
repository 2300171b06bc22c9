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

    // A backslash before every '"', '\' and ']' (RFC 5424 PARAM-VALUE); a line feed, carriage
    // return or NUL is written as "\n", "\r" or "\0".
    static void appendEscapedParam(spdlog::memory_buf_t& dest, const std::string& value);

    // A header field: printable US-ASCII without spaces ('_' for any other byte), cut to `max`
    // bytes; the nil value "-" when empty.
    static std::string headerField(const std::string& text, size_t max);
    // A structured-data name: as a header field, and '=', ']' and '"' become '_' too; may be empty.
    static std::string sdName(const std::string& text, size_t max);

private:
    std::array<std::string, 7> m_priorities;  // "<PRI>1 " per level
    std::string m_header;                      // "host app pid "
    std::string m_sdId;                        // "app@4294967295"
};

}  // namespace formatters
}  // namespace Log
