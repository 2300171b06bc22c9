#include "numerical_log_level_flag.h"

namespace Log {
namespace formatters {

void numerical_log_level_flag::format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest)
{
    // trace..critical = 1..6, off = 0
    static const char kDigits[] = "1234560";
    const auto level = static_cast<std::size_t>(msg.level);
    dest.push_back(level < 7 ? kDigits[level] : '0');
}

std::unique_ptr<spdlog::custom_flag_formatter> numerical_log_level_flag::clone() const
{
    return std::make_unique<numerical_log_level_flag>();
}

}  // namespace formatters
}  // namespace Log
