#pragma once
// Elastic Common Schema 8.17 record; the record's fields other than the component go under
// "labels".

#include "format_support.h"

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

template <bool Indented>
class ecs_formatter : public spdlog::formatter {
public:
    explicit ecs_formatter(const Identity& identity);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    // Escaped once at construction.
    std::string m_hostname;
    std::string m_appName;
};

extern template class ecs_formatter<true>;
extern template class ecs_formatter<false>;

}  // namespace formatters
}  // namespace Log
