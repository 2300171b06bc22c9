#pragma once
// IBM QRadar LEEF 2.0 line, with or without an RFC 5424 syslog header in front.

#include "format_support.h"

#include <spdlog/formatter.h>

#include <array>
#include <string>

namespace Log {
namespace formatters {

template <bool SyslogHeader>
class leef_formatter : public spdlog::formatter {
public:
    explicit leef_formatter(const Identity& identity);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    // LEEF has no escaping: the separators '|', TAB, '^' and '=' are dropped; a line feed,
    // carriage return or NUL is written as "\n", "\r" or "\0", so the record stays one line.
    static std::string sanitize(const std::string& text);

private:
    // With the syslog header: per level "<PRI>1 " and the rest after the time stamp.
    // Without: m_tail[0] holds the whole fixed header.
    std::array<std::string, 7> m_priorities;
    std::array<std::string, 7> m_tail;
};

extern template class leef_formatter<true>;
extern template class leef_formatter<false>;

}  // namespace formatters
}  // namespace Log
