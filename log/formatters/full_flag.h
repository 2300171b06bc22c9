#pragma once
// Pattern flag '+': spdlog's default line as its newer releases print it, with the thread
// context in brackets before the text:
// [2026-01-02 10:11:12.345] [name] [info] [key:value] text

#include <spdlog/pattern_formatter.h>

namespace Log {
namespace formatters {

class full_flag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm& tm, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::custom_flag_formatter> clone() const override;
};

}  // namespace formatters
}  // namespace Log
