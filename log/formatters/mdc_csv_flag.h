#pragma once
// Pattern flag '*': the thread context as " [key: value, key: value]", nothing when empty.

#include <spdlog/pattern_formatter.h>

namespace Log {
namespace formatters {

class mdc_csv_flag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& tm, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};

}  // namespace formatters
}  // namespace Log
