#pragma once
// The Remna viewer's line: component (or application) in brackets, text, fields; no line end.

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

class remna_formatter : public spdlog::formatter {
public:
    // An empty application name prints as "-".
    explicit remna_formatter(const std::string& appName);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    std::string m_appName;
};

}  // namespace formatters
}  // namespace Log
