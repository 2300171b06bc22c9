/*
 * Writes one logfmt line of key=value pairs: the fixed keys first, then the thread's component as
 * tag, then each context field. A value is written bare unless it contains a space, quote,
 * backslash, '=' or control character, in which case it is quoted and JSON-escaped. In keys those
 * characters become '_'. Host, app and version pass through the value rule once in the
 * constructor.
 */
#include "logfmt_formatter.h"

#include "formatter_levels.h"
#include "json_escape.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

namespace {
// This covers bytes below 0x20 and DEL; the unsigned cast keeps UTF-8 bytes out.
bool control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
bool special(char c) { return c == ' ' || c == '\\' || c == '"' || c == '=' || control(c); }

void appendValue(spdlog::memory_buf_t& dest, spdlog::string_view_t value)
{
    bool quote = false;
    // A single special character anywhere quotes the whole value: "a b" is written as "\"a b\""
    // and "ab" stays bare. An empty value stays bare, so it gives "key=".
    for (char c : value)
        quote = quote || special(c);
    if (!quote) {
        fmt_helper::append_string_view(value, dest);
        return;
    }
    // Inside the quotes the escapes of logfmt's readers, which are those of JSON strings.
    dest.push_back('"');
    escapeJsonStr(dest, value);
    dest.push_back('"');
}

void appendKey(spdlog::memory_buf_t& dest, spdlog::string_view_t key)
{
    // Keys are never quoted, so "user id" becomes user_id and stays one token.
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
    fmt_helper::append_string_view("time=", dest);
    // The time comes from support::now(), not msg.time.
    support::appendIsoUtc(dest, support::now());
    fmt_helper::append_string_view(" level=", dest);
    msg.color_range_start = dest.size();
    // The name comes from the spdlog-style table, for example "warning" or "critical"; the colour
    // range covers only the name.
    fmt_helper::append_string_view(levels::kSpdlogName[levels::index(msg.level)], dest);
    msg.color_range_end = dest.size();
    fmt_helper::append_string_view(" msg=", dest);
    appendValue(dest, msg.payload);
    fmt_helper::append_string_view(" host=", dest);
    // These values were escaped in the constructor and are appended as they are.
    fmt_helper::append_string_view(m_hostname, dest);
    fmt_helper::append_string_view(" app=", dest);
    fmt_helper::append_string_view(m_appName, dest);
    fmt_helper::append_string_view(" app_version=", dest);
    fmt_helper::append_string_view(m_appVersion, dest);
    fmt_helper::append_string_view(" pid=", dest);
    fmt_helper::append_int(support::processId(), dest);
    fmt_helper::append_string_view(" tid=", dest);
    fmt_helper::append_int(msg.thread_id, dest);

    // tag is written only when a component is set.
    if (const std::string* component = internal::ThreadContext::component()) {
        fmt_helper::append_string_view(" tag=", dest);
        appendValue(dest, *component);
    }
    internal::ThreadContext::forEachField([&dest](const std::string& key, const std::string& value) {
        dest.push_back(' ');
        appendKey(dest, key);
        dest.push_back('=');
        appendValue(dest, value);
    });
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> logfmt_formatter::clone() const
{
    // The pre-escaped strings are the only state copied.
    return std::make_unique<logfmt_formatter>(*this);
}

}  // namespace formatters
}  // namespace Log
