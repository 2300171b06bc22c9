/*
 * Pattern flag that writes the record's level as one digit taken from a seven-digit table.
 */
#include "numerical_log_level_flag.h"

#include "formatter_levels.h"

namespace Log {
namespace formatters {

void numerical_log_level_flag::format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest)
{
    // trace..critical = 1..6, off = 0
    static const char kDigits[] = "1234560";
    // The index must lie in 0..6 to yield a digit; the table's last digit is the one for off.
    dest.push_back(kDigits[levels::index(msg.level)]);
}

std::unique_ptr<spdlog::custom_flag_formatter> numerical_log_level_flag::clone() const
{
    return std::make_unique<numerical_log_level_flag>();
}

}  // namespace formatters
}  // namespace Log
