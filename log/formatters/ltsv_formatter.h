#pragma once
// Labeled Tab-separated Values line.

#include "format_support.h"

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

class ltsv_formatter : public spdlog::formatter {
public:
    explicit ltsv_formatter(const Identity& identity);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    // TAB, line feed, carriage return and NUL become spaces.
    static std::string sanitize(const std::string& text);

private:
    std::string m_hostname;
    std::string m_appName;
    std::string m_appVersion;
};

}  // namespace formatters
}  // namespace Log
