/*
 * Writes a record as a JSON object with ECS field names through JsonRecordWriter, compact or
 * indented according to the template argument. Hostname and application name are JSON-escaped once
 * in the constructor and then written raw. The thread's context fields become the labels object,
 * and its component becomes event.dataset. Both instantiations are made at the end of this file,
 * which is where the template's members are defined.
 */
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
    const int level = levels::index(msg.level);
    // err and critical records count as failures: they repeat the payload as error.message and set
    // event.type and event.outcome to error and failure.
    const bool failure = msg.level == spdlog::level::err || msg.level == spdlog::level::critical;
    const auto& context = internal::ThreadContext::fields();
    const std::string* component = internal::ThreadContext::component();

    JsonRecordWriter json(dest, style);
    json.name("@timestamp").push_back('"');
    support::appendIsoUtc(dest, support::now());
    dest.push_back('"');
    json.number("event.severity", level);
    json.name("log.level").push_back('"');
    msg.color_range_start = dest.size();
    fmt_helper::append_string_view(levels::kSpdlogName[level], dest);
    msg.color_range_end = dest.size();
    dest.push_back('"');
    json.string("message", msg.payload);

    // labels is written only when a field other than the component exists; for example, fields
    // Component and user give size 2 > 1.
    if (context.size() > (component ? 1u : 0u)) {
        json.name("labels").push_back('{');
        // The labels object opens like the record (without its brace) and closes right after the last value.
        JsonRecordWriter labels(dest, JsonStyle{style.open + 1, style.between, ""});
        internal::ThreadContext::forEachField([&labels](const std::string& key, const std::string& value) {
            labels.escapedName("", key);
            labels.escapedString(value);
        });
        dest.push_back('}');
    }

    json.number("process.pid", support::processId());
    fmt_helper::append_int(msg.thread_id, json.name("process.thread.id"));
    json.rawString("host.hostname", m_hostname);
    if (failure)
        json.string("error.message", msg.payload);
    json.rawString("event.module", m_appName);
    if (component) {
        json.name("event.dataset").push_back('"');
        // m_appName was escaped in the constructor, so only the component needs escaping here; app
        // "svc" and component "db" give "svc.db".
        fmt_helper::append_string_view(m_appName, dest);
        dest.push_back('.');
        escapeJsonStr(dest, *component);
        dest.push_back('"');
    }
    json.rawString("event.kind", "event");
    fmt_helper::append_string_view("[\"host\", \"library\"]", json.name("event.category"));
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
