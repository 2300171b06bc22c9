#pragma once
// Pattern flag '&': the thread context as newer spdlog releases print it ("key:value key:value").

#include <spdlog/pattern_formatter.h>

namespace Log {
namespace formatters {

class mdc_flag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& tm, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;

    // Appends the entries without padding; shared with full_flag.
    static void appendContext(spdlog::memory_buf_t& dest);
};

}  // namespace formatters
}  // namespace Log
