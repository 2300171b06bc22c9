#include "remna_formatter.h"

#include "format_support.h"
#include "formatter_levels.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

remna_formatter::remna_formatter(const std::string& appName) : m_appName(appName.empty() ? "-" : appName) {}

void remna_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    const auto& context = internal::ThreadContext::fields();
    const auto component = context.find(levels::kComponentKey);
    dest.push_back('[');
    support::append(dest, component != context.end() ? component->second : m_appName);
    support::append(dest, "] ");
    support::append(dest, msg.payload);
    bool first = true;
    for (const auto& entry : context) {
        if (entry.first == levels::kComponentKey)
            continue;
        support::append(dest, first ? " [" : " ");
        first = false;
        support::append(dest, entry.first);
        dest.push_back('=');
        support::append(dest, entry.second);
    }
    if (!first)
        dest.push_back(']');
}

std::unique_ptr<spdlog::formatter> remna_formatter::clone() const { return std::make_unique<remna_formatter>(*this); }

}  // namespace formatters
}  // namespace Log
