/*
 * Builds a GELF record with JsonRecordWriter: the fixed members in order, then each thread context
 * field as an additional member named by gelfFieldName and moved off clashing names by
 * freeMemberName. Host, app name and version are escaped once in the constructor and inserted raw
 * on every call; clone copies them.
 */
#include "gelf_formatter.h"

#include "formatter_levels.h"
#include "json_record_writer.h"

#include "../ThreadContext.h"

#include <vector>

namespace Log {
namespace formatters {

namespace {
// "_id" is reserved by GELF for the collector's own message id.
const char* const kFixedMembers[] = {"version", "host",    "short_message", "timestamp", "level",
                                     "_app",    "_app_version", "_pid", "_tid", "_id"};

// These are the characters kept in additional field names; any other character becomes '_'.
bool gelfNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}
}  // namespace

std::string gelfFieldName(const std::string& key)
{
    // Additional fields start with '_', so "user id" becomes "_user_id".
    std::string name = "_";
    for (char c : key)
        name.push_back(gelfNameChar(c) ? c : '_');
    return name;
}

template <bool Indented>
gelf_formatter<Indented>::gelf_formatter(const Identity& identity)
    : m_appName(escapeJsonStr(identity.appName))
    , m_appVersion(escapeJsonStr(identity.appVersion))
    , m_hostname(escapeJsonStr(identity.hostname))
{
}

template <bool Indented>
void gelf_formatter<Indented>::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    JsonRecordWriter json(dest, Indented ? json_styles::kIndented : json_styles::kCompact);
    json.rawString("version", "1.1");
    json.rawString("host", m_hostname);
    if (msg.payload.size() == 0)
        json.rawString("short_message", "-");  // GELF refuses an empty one
    else
        json.string("short_message", msg.payload);
    // name() returns the buffer positioned after "\"timestamp\": ", so the seconds.millis number
    // is written as a bare value.
    support::appendEpochMillis(json.name("timestamp"), msg.time);
    json.number("level", levels::kSyslogSeverity[levels::index(msg.level)]);
    // memberStart points just after the separator, so the colour range covers the whole "level": n
    // member.
    msg.color_range_start = json.memberStart();
    msg.color_range_end = dest.size();
    json.rawString("_app", m_appName);
    json.rawString("_app_version", m_appVersion);
    json.number("_pid", support::processId());
    fmt_helper::append_int(msg.thread_id, json.name("_tid"));
    const auto& context = internal::ThreadContext::fields();
    std::vector<std::string> written;  // cleaning may give two fields the same name
    written.reserve(context.size());
    for (const auto& entry : context) {
        // Each cleaned name is checked against the fixed members and every name already written in
        // this record. Keys "a b" and "a_b" both clean to "_a_b", so the second becomes "_a_b_"; a
        // key "app" cleans to "_app", which is fixed, and becomes "_app_".
        written.push_back(freeMemberName(gelfFieldName(entry.first), [&](const std::string& candidate) {
            return isOneOf(candidate, kFixedMembers) ||
                   std::find(written.begin(), written.end(), candidate) != written.end();
        }));
        json.name(written.back());  // letters, digits and "_-." only: nothing to escape
        json.escapedString(entry.second);
    }
    // finish appends the style's closing text, which includes the line end.
    json.finish();
}

template <bool Indented>
std::unique_ptr<spdlog::formatter> gelf_formatter<Indented>::clone() const
{
    // The pre-escaped strings are the only state copied.
    return std::make_unique<gelf_formatter<Indented>>(*this);
}

template class gelf_formatter<true>;
template class gelf_formatter<false>;

}  // namespace formatters
}  // namespace Log
