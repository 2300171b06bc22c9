#pragma once
// GELF 1.1 record (Graylog): the record's fields become additional "_" members.

#include "format_support.h"

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

template <bool Indented>
class gelf_formatter : public spdlog::formatter {
public:
    explicit gelf_formatter(const Identity& identity);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    // Escaped once at construction.
    std::string m_appName;
    std::string m_appVersion;
    std::string m_hostname;
};

extern template class gelf_formatter<true>;
extern template class gelf_formatter<false>;

}  // namespace formatters
}  // namespace Log
