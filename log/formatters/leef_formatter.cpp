/*
 * Builds LEEF lines from a header prepared in the constructor plus per-record attributes. With
 * SyslogHeader the constructor precomputes the "<PRI>1 " prefix for each level and the
 * host-plus-LEEF tail, and format writes the current UTC time between them; without it m_tail[0]
 * alone starts the line and the time goes into devTime. Every outside text passes through
 * appendSanitized.
 */
#include "leef_formatter.h"

#include "formatter_levels.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

namespace {
// These characters are removed outright, not replaced.
bool dropped(char c) { return c == '|' || c == '\t' || c == '^' || c == '='; }

void appendSanitized(spdlog::memory_buf_t& dest, spdlog::string_view_t text)
{
    for (char c : text)
        if (!dropped(c) && !support::appendEscapedBreakOrNul(dest, c))
            dest.push_back(c);
}
}  // namespace

template <bool SyslogHeader>
std::string leef_formatter<SyslogHeader>::sanitize(const std::string& text)
{
    spdlog::memory_buf_t buffer;
    appendSanitized(buffer, text);
    return std::string(buffer.data(), buffer.size());
}

template <bool SyslogHeader>
leef_formatter<SyslogHeader>::leef_formatter(const Identity& identity)
{
    // Each identity part is sanitized, so a '|' in a vendor or app name cannot split the header
    // fields.
    const std::string leef = "LEEF:2.0|" + sanitize(identity.vendor) + "|" + sanitize(identity.appName) + "|" +
                             sanitize(identity.appVersion) + "|\t|";
    if (SyslogHeader) {
        m_priorities = levels::priorityPrefixes(identity.syslogFacility);
        // fill puts the same tail in every slot, so format can index both arrays by level; only
        // the priority differs between levels.
        m_tail.fill(" " + sanitize(identity.hostname) + " " + leef);
    } else {
        // Without the syslog header only slot 0 is used.
        m_tail[0] = leef;
    }
}

template <bool SyslogHeader>
void leef_formatter<SyslogHeader>::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    const int level = levels::index(msg.level);
    if (SyslogHeader) {
        fmt_helper::append_string_view(m_priorities[level], dest);
        // The stamp comes from support::now() rather than msg.time, so a clock set for testing
        // fixes it.
        support::appendIsoUtc(dest, support::now());
        fmt_helper::append_string_view(m_tail[level], dest);
    } else {
        fmt_helper::append_string_view(m_tail[0], dest);
    }

    msg.color_range_start = dest.size();
    fmt_helper::append_string_view("sev=", dest);
    fmt_helper::append_int(levels::kLeefSeverity[level], dest);
    msg.color_range_end = dest.size();

    // When component() returns null, no cat attribute is written.
    if (const std::string* component = internal::ThreadContext::component()) {
        fmt_helper::append_string_view("\tcat=", dest);
        appendSanitized(dest, *component);
    }
    fmt_helper::append_string_view("\tpid=", dest);
    fmt_helper::append_int(support::processId(), dest);
    fmt_helper::append_string_view("\ttid=", dest);
    fmt_helper::append_int(msg.thread_id, dest);
    if (!SyslogHeader) {
        // devTime also reads support::now() rather than the message time.
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(support::now().time_since_epoch()).count();
        fmt_helper::append_string_view("\tdevTime=", dest);
        // A negative value is written as '-' plus its absolute value padded to 9 digits, and other
        // values are padded to 10, so 5 ms prints as "0000000005"; longer numbers are not cut.
        if (millis < 0) {
            dest.push_back('-');
            fmt_helper::pad_uint(static_cast<unsigned long long>(-millis), 9, dest);
        } else {
            fmt_helper::pad_uint(static_cast<unsigned long long>(millis), 10, dest);
        }
    }
    fmt_helper::append_string_view("\tmsg=", dest);
    appendSanitized(dest, msg.payload);
    // Keys and values are sanitized like everything else, so a '=' or TAB inside them is dropped
    // and the pairs stay apart.
    internal::ThreadContext::forEachField([&dest](const std::string& key, const std::string& value) {
        dest.push_back('\t');
        appendSanitized(dest, key);
        dest.push_back('=');
        appendSanitized(dest, value);
    });
    dest.push_back('\n');
}

template <bool SyslogHeader>
std::unique_ptr<spdlog::formatter> leef_formatter<SyslogHeader>::clone() const
{
    return std::make_unique<leef_formatter<SyslogHeader>>(*this);
}

template class leef_formatter<true>;
template class leef_formatter<false>;

}  // namespace formatters
}  // namespace Log
