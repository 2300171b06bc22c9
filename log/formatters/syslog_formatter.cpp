/*
 * Produces RFC 5424 lines. The constructor precomputes the per-level priority prefixes, the "host
 * app pid " header and the structured-data ID. format() then adds the UTC time stamp, a message ID
 * taken from the thread's component, one structured-data element holding the thread context, and
 * the escaped text. Header and name bytes outside printable ASCII become '_' and are cut to the
 * RFC length, so no field can hold a space that would shift the fields after it.
 */
#include "syslog_formatter.h"

#include "formatter_levels.h"

#include "../ThreadContext.h"

#include <limits>

namespace Log {
namespace formatters {

namespace {

// RFC 5424 limits: header fields and structured-data names.
constexpr size_t kHostNameMax = 255;
constexpr size_t kAppNameMax = 48;
constexpr size_t kProcIdMax = 128;
constexpr size_t kMsgIdMax = 32;
constexpr size_t kSdNameMax = 32;

bool printable(char c) { return c >= 33 && c <= 126; }
bool sdNameChar(char c) { return printable(c) && c != '=' && c != ']' && c != '"'; }

// Every byte `valid` refuses becomes '_'; the result is cut to `max` bytes.
template <typename Valid>
void appendCleaned(spdlog::memory_buf_t& dest, spdlog::string_view_t text, size_t max, Valid valid)
{
    // The text is cut before cleaning, so a 300-byte host name keeps only its first 255 bytes.
    const size_t n = text.size() < max ? text.size() : max;
    for (size_t i = 0; i < n; ++i)
        dest.push_back(valid(text[i]) ? text[i] : '_');
}

template <typename Valid>
std::string cleaned(const std::string& text, size_t max, Valid valid)
{
    spdlog::memory_buf_t buffer;
    appendCleaned(buffer, text, max, valid);
    return std::string(buffer.data(), buffer.size());
}

// Only line breaks and NUL are escaped in the message text; every other byte goes through
// unchanged.
void appendEscapedMessage(spdlog::memory_buf_t& dest, spdlog::string_view_t text)
{
    for (char c : text)
        if (!support::appendEscapedBreakOrNul(dest, c))
            dest.push_back(c);
}

}  // namespace

std::string syslog_formatter::headerField(const std::string& text, size_t max)
{
    // Only an empty input gives "-". A non-empty input keeps its length up to max, with refused
    // bytes written as '_'.
    return text.empty() ? "-" : cleaned(text, max, printable);
}

std::string syslog_formatter::sdName(const std::string& text, size_t max) { return cleaned(text, max, sdNameChar); }

syslog_formatter::syslog_formatter(const Identity& identity)
{
    m_priorities = levels::priorityPrefixes(identity.syslogFacility);
    // The process id is read once here and stays in the header for the formatter's lifetime,
    // clones included.
    m_header = headerField(identity.hostname, kHostNameMax) + " " + headerField(identity.appName, kAppNameMax) + " " +
               headerField(std::to_string(support::processId()), kProcIdMax) + " ";
    const std::string enterprise = "@" + std::to_string(std::numeric_limits<uint32_t>::max());
    // The SD-ID's name plus "@4294967295" (11 bytes) must fit in 32, so the name is cut to 21
    // bytes; an empty result becomes "-".
    const std::string name = sdName(identity.appName, kSdNameMax - enterprise.size());
    m_sdId = (name.empty() ? "-" : name) + enterprise;
}

void syslog_formatter::appendEscapedParam(spdlog::memory_buf_t& dest, const std::string& value)
{
    for (char c : value) {
        if (support::appendEscapedBreakOrNul(dest, c))
            continue;
        if (c == '"' || c == '\\' || c == ']')
            dest.push_back('\\');
        dest.push_back(c);
    }
}

void syslog_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    const std::string& priority = m_priorities[levels::index(msg.level)];
    msg.color_range_start = dest.size();
    fmt_helper::append_string_view(priority, dest);
    // The colour range ends just after '>', so for a prefix "<11>1 " only "<11>" is coloured.
    msg.color_range_end = msg.color_range_start + priority.find('>') + 1;

    support::appendIsoUtc(dest, support::now());
    dest.push_back(' ');
    fmt_helper::append_string_view(m_header, dest);

    const std::string* component = internal::ThreadContext::component();
    if (component && !component->empty())
        appendCleaned(dest, *component, kMsgIdMax, printable);
    else
        dest.push_back('-');
    dest.push_back(' ');

    dest.push_back('[');
    fmt_helper::append_string_view(m_sdId, dest);
    internal::ThreadContext::forEachField([&dest](const std::string& key, const std::string& value) {
        if (key.empty())
            return;  // a parameter needs a name
        dest.push_back(' ');
        // Keys are cut to 32 bytes, with '=', ']', '"' and non-printables written as '_'. Values
        // keep their full length and are escaped.
        appendCleaned(dest, key, kSdNameMax, sdNameChar);
        fmt_helper::append_string_view("=\"", dest);
        appendEscapedParam(dest, value);
        dest.push_back('"');
    });
    fmt_helper::append_string_view("] ", dest);
    appendEscapedMessage(dest, msg.payload);
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> syslog_formatter::clone() const
{
    return std::make_unique<syslog_formatter>(*this);
}

}  // namespace formatters
}  // namespace Log
