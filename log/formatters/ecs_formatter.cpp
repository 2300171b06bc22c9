#include "ecs_formatter.h"

#include "formatter_levels.h"
#include "json_record_writer.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

template <bool Indented>
ecs_formatter<Indented>::ecs_formatter(const Identity& identity)
    : m_hostname(escapeJsonStr(identity.hostname))
    , m_appName(escapeJsonStr(identity.appName))
{
}

template <bool Indented>
void ecs_formatter<Indented>::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    const JsonStyle& style = Indented ? json_styles::kEcsIndented : json_styles::kCompact;
    const int level = support::levelIndex(msg.level);
    const bool failure = msg.level == spdlog::level::err || msg.level == spdlog::level::critical;
    const auto& context = internal::ThreadContext::fields();
    const auto component = context.find(levels::kComponentKey);

    JsonRecordWriter json(dest, style);
    json.name("@timestamp").push_back('"');
    support::appendIsoUtc(dest, support::now());
    dest.push_back('"');
    json.number("event.severity", level);
    json.name("log.level").push_back('"');
    msg.color_range_start = dest.size();
    support::append(dest, levels::kSpdlogName[level]);
    msg.color_range_end = dest.size();
    dest.push_back('"');
    json.string("message", msg.payload);

    if (context.size() > (component != context.end() ? 1u : 0u)) {
        json.name("labels").push_back('{');
        // The labels object opens like the record (without its brace) and closes right after the last value.
        JsonRecordWriter labels(dest, JsonStyle{style.open + 1, style.between, ""});
        for (const auto& entry : context) {
            if (entry.first == levels::kComponentKey)
                continue;
            labels.escapedName("", entry.first);
            labels.escapedString(entry.second);
        }
        dest.push_back('}');
    }

    json.number("process.pid", support::processId());
    support::appendUInt(json.name("process.thread.id"), msg.thread_id);
    json.rawString("host.hostname", m_hostname);
    if (failure)
        json.string("error.message", msg.payload);
    json.rawString("event.module", m_appName);
    if (component != context.end()) {
        json.name("event.dataset").push_back('"');
        support::append(dest, m_appName);
        dest.push_back('.');
        escapeJsonStr(dest, component->second);
        dest.push_back('"');
    }
    json.rawString("event.kind", "event");
    support::append(json.name("event.category"), "[\"host\", \"library\"]");
    json.rawString("event.type", failure ? "error" : "info");
    json.rawString("event.outcome", failure ? "failure" : "success");
    json.rawString("ecs.version", "8.17");
    json.finish();
}

template <bool Indented>
std::unique_ptr<spdlog::formatter> ecs_formatter<Indented>::clone() const
{
    return std::make_unique<ecs_formatter<Indented>>(*this);
}

template class ecs_formatter<true>;
template class ecs_formatter<false>;

}  // namespace formatters
}  // namespace Log
