/*
 * Writes one CEF line per record. It starts with a local-time header "Mon dd HH:MM:SS" and a
 * prefix built once in the constructor from the identity. Then come the component (or "default"),
 * the payload, the level's CEF severity, and an extension with pid, tid and the thread's context
 * fields. Header text and extension text share one escaper that differs only in whether '=' is
 * escaped.
 */
#include "cef_formatter.h"

#include "formatter_levels.h"

#include "../ThreadContext.h"

#include <ctime>

namespace Log {
namespace formatters {

namespace {
void appendEscaped(spdlog::memory_buf_t& dest, spdlog::string_view_t text, bool escapeEquals)
{
    // Line breaks and NUL go to appendEscapedBreakOrNul first; any character it consumes skips the
    // switch.
    for (char c : text) {
        if (support::appendEscapedBreakOrNul(dest, c))
            continue;
        switch (c) {
        case '\\':
        case '|':
            dest.push_back('\\');
            dest.push_back(c);
            break;
        case '=':
            // Example: "a|b=c" becomes "a\|b=c" in a header field and "a\|b\=c" in the extension.
            if (escapeEquals)
                dest.push_back('\\');
            dest.push_back(c);
            break;
        default:
            dest.push_back(c);
        }
    }
}
}  // namespace

cef_formatter::cef_formatter(const Identity& identity)
{
    // Escaping the identity once here lets format copy the prefix unchanged for every record.
    m_prefix = escapeField(identity.hostname) + " CEF:1|" + escapeField(identity.vendor) + "|" +
               escapeField(identity.appName) + "|" + escapeField(identity.appVersion) + "|";
}

std::string cef_formatter::escapeField(const std::string& text)
{
    spdlog::memory_buf_t buf;
    appendEscaped(buf, text, false);
    return std::string(buf.data(), buf.size());
}

void cef_formatter::appendEscapedExtension(spdlog::memory_buf_t& dest, const std::string& text)
{
    appendEscaped(dest, text, true);
}

void cef_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    struct tm local {};
    support::localTime(support::now(), local);
    fmt_helper::append_string_view(support::monthAbbrev(local.tm_mon), dest);
    dest.push_back(' ');
    fmt_helper::pad2(local.tm_mday, dest);
    dest.push_back(' ');
    support::appendTimeOfDay(dest, local);
    dest.push_back(' ');

    fmt_helper::append_string_view(m_prefix, dest);
    if (const std::string* component = internal::ThreadContext::component())
        appendEscaped(dest, *component, false);
    else
        fmt_helper::append_string_view("default", dest);
    dest.push_back('|');
    appendEscaped(dest, msg.payload, false);
    dest.push_back('|');

    // The colour range covers only the severity text, so a coloured sink tints that field alone.
    msg.color_range_start = dest.size();
    fmt_helper::append_string_view(levels::kCefSeverity[levels::index(msg.level)], dest);
    msg.color_range_end = dest.size();
    dest.push_back('|');

    fmt_helper::append_string_view("pid=", dest);
    fmt_helper::append_int(support::processId(), dest);
    fmt_helper::append_string_view(" tid=", dest);
    fmt_helper::append_int(msg.thread_id, dest);
    // forEachField leaves out the component, which already fills the header field before the
    // payload.
    internal::ThreadContext::forEachField([&dest](const std::string& key, const std::string& value) {
        dest.push_back(' ');
        appendEscaped(dest, key, true);
        dest.push_back('=');
        appendEscaped(dest, value, true);
    });
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> cef_formatter::clone() const { return std::make_unique<cef_formatter>(*this); }

}  // namespace formatters
}  // namespace Log
