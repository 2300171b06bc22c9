#pragma once
// Pattern flag 'N': the level as one digit, 1 (trace) to 6 (fatal), 0 for off.

#include <spdlog/pattern_formatter.h>

namespace Log {
namespace formatters {

class numerical_log_level_flag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& tm, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};

}  // namespace formatters
}  // namespace Log
