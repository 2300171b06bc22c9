/*
 * Writes one LTSV record per message as tab-separated label:value pairs. The pairs are local time
 * with its UTC offset, level, text, host, application, version, process id, thread id and then
 * each thread-context entry, and a line feed ends the record. Tabs, line breaks and NUL inside
 * values become spaces through sanitized(), so a value cannot split a label or a record. The
 * identity strings are cleaned once in the constructor; payload and context are cleaned on each
 * call.
 */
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
    fmt_helper::append_string_view("time:[", dest);
    fmt_helper::pad2(local.tm_mday, dest);
    dest.push_back('/');
    fmt_helper::append_string_view(support::monthAbbrev(local.tm_mon), dest);
    dest.push_back('/');
    fmt_helper::pad_uint(static_cast<unsigned>(local.tm_year + 1900), 4, dest);
    dest.push_back(':');
    support::appendTimeOfDay(dest, local);
    dest.push_back(' ');
    // Sign taken from the offset itself, so zones less than an hour west still read negative.
    dest.push_back(utcOffset < 0 ? '-' : '+');
    // Hours and minutes come from the absolute offset: 19800 s gives +0530, and -1800 s gives
    // -0030.
    const long absolute = std::labs(utcOffset);
    fmt_helper::pad2(static_cast<int>(absolute / 3600), dest);
    fmt_helper::pad2(static_cast<int>(absolute % 3600 / 60), dest);
    fmt_helper::append_string_view("]\tlevel:", dest);
    // The level name is marked as the colour range, so colouring sinks tint only that word.
    msg.color_range_start = dest.size();
    fmt_helper::append_string_view(levels::kSpdlogName[levels::index(msg.level)], dest);
    msg.color_range_end = dest.size();
    fmt_helper::append_string_view("\tmessage:", dest);
    appendSanitized(dest, msg.payload);
    fmt_helper::append_string_view("\thost:", dest);
    fmt_helper::append_string_view(m_hostname, dest);
    fmt_helper::append_string_view("\tapp:", dest);
    fmt_helper::append_string_view(m_appName, dest);
    fmt_helper::append_string_view("\tapp_version:", dest);
    fmt_helper::append_string_view(m_appVersion, dest);
    fmt_helper::append_string_view("\tpid:", dest);
    fmt_helper::append_int(support::processId(), dest);
    fmt_helper::append_string_view("\ttid:", dest);
    fmt_helper::append_int(msg.thread_id, dest);
    // Context entries follow the fixed labels in the order fields() yields them, with both key and
    // value cleaned.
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
