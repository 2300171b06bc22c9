/*
 * Formats a record for the Remna viewer as "[component] text", followed by the bracketed context
 * fields and no line end.
 */
#include "remna_formatter.h"

#include "format_support.h"
#include "formatter_levels.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

remna_formatter::remna_formatter(const std::string& appName) : m_appName(appName.empty() ? "-" : appName) {}

void remna_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    const std::string* component = internal::ThreadContext::component();
    dest.push_back('[');
    // A null component falls back to the application name, while a set but empty component prints
    // as "[]".
    fmt_helper::append_string_view(component ? *component : m_appName, dest);
    fmt_helper::append_string_view("] ", dest);
    fmt_helper::append_string_view(msg.payload, dest);
    support::appendBracketedFields(dest);
}

std::unique_ptr<spdlog::formatter> remna_formatter::clone() const { return std::make_unique<remna_formatter>(*this); }

}  // namespace formatters
}  // namespace Log
