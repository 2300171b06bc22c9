#include "ltsv_formatter.h"

#include "formatter_levels.h"

#include "../ThreadContext.h"

#include <cstdlib>
#include <ctime>

namespace Log {
namespace formatters {

namespace {
char sanitized(char c) { return (c == '\t' || c == '\n' || c == '\r' || c == '\0') ? ' ' : c; }

void appendSanitized(spdlog::memory_buf_t& dest, spdlog::string_view_t text)
{
    for (char c : text)
        dest.push_back(sanitized(c));
}

void appendTwo(spdlog::memory_buf_t& dest, long value) { support::appendPadded(dest, static_cast<unsigned long>(value), 2); }
}  // namespace

ltsv_formatter::ltsv_formatter(const Identity& identity)
    : m_hostname(sanitize(identity.hostname))
    , m_appName(sanitize(identity.appName))
    , m_appVersion(sanitize(identity.appVersion))
{
}

std::string ltsv_formatter::sanitize(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        c = sanitized(c);
    return out;
}

void ltsv_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    struct tm local {};
    // The offset of this very time, so a change to or from summer time moves it.
    const long utcOffset = support::localTime(support::now(), local) ? local.tm_gmtoff : 0;
    support::append(dest, "time:[");
    appendTwo(dest, local.tm_mday);
    dest.push_back('/');
    support::append(dest, support::monthAbbrev(local.tm_mon));
    dest.push_back('/');
    support::appendPadded(dest, static_cast<unsigned>(local.tm_year + 1900), 4);
    dest.push_back(':');
    support::appendTimeOfDay(dest, local);
    dest.push_back(' ');
    // Sign taken from the offset itself, so zones less than an hour west still read negative.
    dest.push_back(utcOffset < 0 ? '-' : '+');
    const long absolute = std::labs(utcOffset);
    appendTwo(dest, absolute / 3600);
    appendTwo(dest, absolute % 3600 / 60);
    support::append(dest, "]\tlevel:");
    msg.color_range_start = dest.size();
    support::append(dest, levels::kSpdlogName[support::levelIndex(msg.level)]);
    msg.color_range_end = dest.size();
    support::append(dest, "\tmessage:");
    appendSanitized(dest, msg.payload);
    support::append(dest, "\thost:");
    support::append(dest, m_hostname);
    support::append(dest, "\tapp:");
    support::append(dest, m_appName);
    support::append(dest, "\tapp_version:");
    support::append(dest, m_appVersion);
    support::append(dest, "\tpid:");
    support::appendInt(dest, support::processId());
    support::append(dest, "\ttid:");
    support::appendUInt(dest, msg.thread_id);
    for (const auto& entry : internal::ThreadContext::fields()) {
        dest.push_back('\t');
        appendSanitized(dest, entry.first);
        dest.push_back(':');
        appendSanitized(dest, entry.second);
    }
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> ltsv_formatter::clone() const { return std::make_unique<ltsv_formatter>(*this); }

}  // namespace formatters
}  // namespace Log
