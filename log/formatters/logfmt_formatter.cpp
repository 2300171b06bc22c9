#include "logfmt_formatter.h"

#include "formatter_levels.h"
#include "json_escape.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

namespace {
bool control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
bool special(char c) { return c == ' ' || c == '\\' || c == '"' || c == '=' || control(c); }

void appendValue(spdlog::memory_buf_t& dest, spdlog::string_view_t value)
{
    bool quote = false;
    for (char c : value)
        quote = quote || special(c);
    if (!quote) {
        support::append(dest, value);
        return;
    }
    // Inside the quotes the escapes of logfmt's readers, which are those of JSON strings.
    dest.push_back('"');
    escapeJsonStr(dest, value);
    dest.push_back('"');
}

void appendKey(spdlog::memory_buf_t& dest, spdlog::string_view_t key)
{
    for (char c : key)
        dest.push_back(special(c) ? '_' : c);
}
}  // namespace

logfmt_formatter::logfmt_formatter(const Identity& identity)
    : m_hostname(escapeValue(identity.hostname))
    , m_appName(escapeValue(identity.appName))
    , m_appVersion(escapeValue(identity.appVersion))
{
}

std::string logfmt_formatter::escapeValue(const std::string& value)
{
    spdlog::memory_buf_t buf;
    appendValue(buf, value);
    return std::string(buf.data(), buf.size());
}

void logfmt_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    support::append(dest, "time=");
    support::appendIsoUtc(dest, support::now());
    support::append(dest, " level=");
    msg.color_range_start = dest.size();
    support::append(dest, levels::kSpdlogName[support::levelIndex(msg.level)]);
    msg.color_range_end = dest.size();
    support::append(dest, " msg=");
    appendValue(dest, msg.payload);
    support::append(dest, " host=");
    support::append(dest, m_hostname);
    support::append(dest, " app=");
    support::append(dest, m_appName);
    support::append(dest, " app_version=");
    support::append(dest, m_appVersion);
    support::append(dest, " pid=");
    support::appendInt(dest, support::processId());
    support::append(dest, " tid=");
    support::appendUInt(dest, msg.thread_id);

    const auto& context = internal::ThreadContext::fields();
    const auto component = context.find(levels::kComponentKey);
    if (component != context.end()) {
        support::append(dest, " tag=");
        appendValue(dest, component->second);
    }
    for (const auto& entry : context) {
        if (entry.first == levels::kComponentKey)
            continue;
        dest.push_back(' ');
        appendKey(dest, entry.first);
        dest.push_back('=');
        appendValue(dest, entry.second);
    }
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> logfmt_formatter::clone() const
{
    return std::make_unique<logfmt_formatter>(*this);
}

}  // namespace formatters
}  // namespace Log
