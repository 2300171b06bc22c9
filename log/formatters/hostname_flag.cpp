/*
 * A pattern flag that writes a host name held by value, ignoring the record and its time; clone
 * hands the same name to a new flag.
 */
#include "hostname_flag.h"

namespace Log {
namespace formatters {

hostname_flag::hostname_flag(std::string hostname) : m_hostname(std::move(hostname)) {}

void hostname_flag::format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest)
{
    dest.append(m_hostname.data(), m_hostname.data() + m_hostname.size());
}

std::unique_ptr<spdlog::custom_flag_formatter> hostname_flag::clone() const
{
    return std::make_unique<hostname_flag>(m_hostname);
}

}  // namespace formatters
}  // namespace Log
