#include "syslog_formatter.h"

#include "formatter_levels.h"

#include "../ThreadContext.h"

#include <limits>

namespace Log {
namespace formatters {

syslog_formatter::syslog_formatter(const Identity& identity)
{
    const uint32_t facility = levels::effectiveFacility(identity.syslogFacility);
    for (size_t i = 0; i < m_priorities.size(); ++i)
        m_priorities[i] = "<" + std::to_string(facility * 8 + levels::kSyslogSeverity[i]) + ">1 ";
    m_header = identity.hostname + " " + identity.appName + " " + std::to_string(support::processId()) + " ";
    m_sdId = identity.appName + "@" + std::to_string(std::numeric_limits<uint32_t>::max());
}

void syslog_formatter::appendEscapedParam(spdlog::memory_buf_t& dest, const std::string& value)
{
    for (char c : value) {
        if (c == '"' || c == '\\' || c == ']')
            dest.push_back('\\');
        dest.push_back(c);
    }
}

void syslog_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    const std::string& priority = m_priorities[support::levelIndex(msg.level)];
    msg.color_range_start = dest.size();
    support::append(dest, priority);
    msg.color_range_end = msg.color_range_start + priority.find('>') + 1;

    support::appendIsoUtc(dest, support::now());
    dest.push_back(' ');
    support::append(dest, m_header);

    const auto& context = internal::ThreadContext::fields();
    const auto component = context.find(levels::kComponentKey);
    if (component != context.end())
        support::append(dest, component->second);
    else
        dest.push_back('-');
    dest.push_back(' ');

    dest.push_back('[');
    support::append(dest, m_sdId);
    for (const auto& entry : context) {
        if (entry.first == levels::kComponentKey)
            continue;
        dest.push_back(' ');
        support::append(dest, entry.first);
        support::append(dest, "=\"");
        appendEscapedParam(dest, entry.second);
        dest.push_back('"');
    }
    support::append(dest, "] ");
    support::append(dest, msg.payload);
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> syslog_formatter::clone() const
{
    return std::make_unique<syslog_formatter>(*this);
}

}  // namespace formatters
}  // namespace Log
