#pragma once
// GELF 1.1 record (Graylog): the record's fields become additional "_" members. A field whose
// member name is taken (by a fixed member such as "_app", by "_id", or by an earlier field that
// cleaned to the same name) gets '_' appended until the name is free. An empty text is sent as
// the short message "-".

#include "format_support.h"

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

// "_" + the key with every character outside letters, digits, '_', '-' and '.' as '_'.
std::string gelfFieldName(const std::string& key);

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
