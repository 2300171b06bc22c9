#pragma once
// Flat JSON record: level, message, program and the record's fields as members. A field named
// like a fixed member ("Message", "PID", ...) is written with '_' appended until the name is free.

#include "format_support.h"

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

template <bool Indented>
class json_formatter : public spdlog::formatter {
public:
    explicit json_formatter(const Identity& identity);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    // Escaped once at construction.
    std::string m_appName;
    std::string m_appVersion;
    std::string m_hostname;
};

extern template class json_formatter<true>;
extern template class json_formatter<false>;

}  // namespace formatters
}  // namespace Log
