/*
 * Writes a flat JSON object through JsonRecordWriter: the fixed members in order, then every
 * thread context field under its own escaped name, which is renamed only when it equals a fixed
 * member. App, version and host are escaped in the constructor and inserted raw.
 */
#include "json_formatter.h"

#include "formatter_levels.h"
#include "json_record_writer.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

namespace {
const char* const kFixedMembers[] = {"Timestamp", "LogLevel", "SyslogLevel", "Message", "App",
                                     "AppVersion", "Host", "PID", "TID"};
}  // namespace

template <bool Indented>
json_formatter<Indented>::json_formatter(const Identity& identity)
    : m_appName(escapeJsonStr(identity.appName))
    , m_appVersion(escapeJsonStr(identity.appVersion))
    , m_hostname(escapeJsonStr(identity.hostname))
{
}

template <bool Indented>
void json_formatter<Indented>::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    const int level = levels::index(msg.level);
    JsonRecordWriter json(dest, Indented ? json_styles::kIndented : json_styles::kCompact);
    support::appendEpochMillis(json.name("Timestamp"), msg.time);
    // The opening quote is written before the colour start, so the range covers only the name, for
    // example Warning without its quotes.
    json.name("LogLevel").push_back('"');
    msg.color_range_start = dest.size();
    fmt_helper::append_string_view(levels::kLevelName[level], dest);
    msg.color_range_end = dest.size();
    dest.push_back('"');
    json.number("SyslogLevel", levels::kSyslogSeverity[level]);
    json.string("Message", msg.payload);
    json.rawString("App", m_appName);
    json.rawString("AppVersion", m_appVersion);
    json.rawString("Host", m_hostname);
    json.number("PID", support::processId());
    // name() returns the buffer, so the thread id is written as a bare number.
    fmt_helper::append_int(msg.thread_id, json.name("TID"));
    const auto& context = internal::ThreadContext::fields();
    for (const auto& entry : context) {
        // Only a key equal to a fixed member is renamed; every other key is written unchanged
        // apart from escaping.
        if (isOneOf(entry.first, kFixedMembers)) {
            const std::string name = freeMemberName(entry.first, [&](const std::string& candidate) {
                // A candidate must also not be another field's key, because those keys are written
                // under their own names. With fields "PID" and "PID_", the first becomes "PID__".
                return isOneOf(candidate, kFixedMembers) || context.count(candidate) != 0;
            });
            // escapedName is used because field names may contain quotes or control characters;
            // the prefix is empty.
            json.escapedName("", name);
        } else {
            json.escapedName("", entry.first);
        }
        json.escapedString(entry.second);
    }
    json.finish();
}

template <bool Indented>
std::unique_ptr<spdlog::formatter> json_formatter<Indented>::clone() const
{
    return std::make_unique<json_formatter<Indented>>(*this);
}

template class json_formatter<true>;
template class json_formatter<false>;

}  // namespace formatters
}  // namespace Log
