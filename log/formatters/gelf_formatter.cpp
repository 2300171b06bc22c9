#include "gelf_formatter.h"

#include "formatter_levels.h"
#include "json_record_writer.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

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
    json.string("short_message", msg.payload);
    support::appendEpochMillis(json.name("timestamp"), msg.time);
    json.number("level", levels::kSyslogSeverity[support::levelIndex(msg.level)]);
    msg.color_range_start = json.memberStart();
    msg.color_range_end = dest.size();
    json.rawString("_app", m_appName);
    json.rawString("_app_version", m_appVersion);
    json.number("_pid", support::processId());
    support::appendUInt(json.name("_tid"), msg.thread_id);
    for (const auto& entry : internal::ThreadContext::fields()) {
        json.escapedName("_", entry.first);
        json.escapedString(entry.second);
    }
    json.finish();
}

template <bool Indented>
std::unique_ptr<spdlog::formatter> gelf_formatter<Indented>::clone() const
{
    return std::make_unique<gelf_formatter<Indented>>(*this);
}

template class gelf_formatter<true>;
template class gelf_formatter<false>;

}  // namespace formatters
}  // namespace Log
