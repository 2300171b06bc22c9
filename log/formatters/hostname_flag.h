#pragma once
// Pattern flag '/': the host name kept from the configuration.

#include <spdlog/pattern_formatter.h>

#include <string>

namespace Log {
namespace formatters {

class hostname_flag final : public spdlog::custom_flag_formatter {
public:
    explicit hostname_flag(std::string hostname);

    void format(const spdlog::details::log_msg& msg, const std::tm& tm, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;

private:
    std::string m_hostname;
};

}  // namespace formatters
}  // namespace Log
