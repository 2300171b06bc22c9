#include "leef_formatter.h"

#include "formatter_levels.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

namespace {
bool dropped(char c) { return c == '|' || c == '\t' || c == '^' || c == '='; }

void appendSanitized(spdlog::memory_buf_t& dest, spdlog::string_view_t text)
{
    for (char c : text)
        if (!dropped(c) && !support::appendEscapedLineBreak(dest, c))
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
    const std::string leef = "LEEF:2.0|" + sanitize(identity.vendor) + "|" + sanitize(identity.appName) + "|" +
                             sanitize(identity.appVersion) + "|\t|";
    if (SyslogHeader) {
        const uint32_t facility = levels::effectiveFacility(identity.syslogFacility);
        for (size_t i = 0; i < m_priorities.size(); ++i) {
            m_priorities[i] = "<" + std::to_string(facility * 8 + levels::kSyslogSeverity[i]) + ">1 ";
            m_tail[i] = " " + sanitize(identity.hostname) + " " + leef;
        }
    } else {
        m_tail[0] = leef;
    }
}

template <bool SyslogHeader>
void leef_formatter<SyslogHeader>::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    const int level = support::levelIndex(msg.level);
    if (SyslogHeader) {
        support::append(dest, m_priorities[level]);
        support::appendIsoUtc(dest, support::now());
        support::append(dest, m_tail[level]);
    } else {
        support::append(dest, m_tail[0]);
    }

    msg.color_range_start = dest.size();
    support::append(dest, "sev=");
    support::appendInt(dest, levels::kLeefSeverity[level]);
    msg.color_range_end = dest.size();

    const auto& context = internal::ThreadContext::fields();
    const auto component = context.find(levels::kComponentKey);
    if (component != context.end()) {
        support::append(dest, "\tcat=");
        appendSanitized(dest, component->second);
    }
    support::append(dest, "\tpid=");
    support::appendInt(dest, support::processId());
    support::append(dest, "\ttid=");
    support::appendUInt(dest, msg.thread_id);
    if (!SyslogHeader) {
        const auto millis =
            std::chrono::duration_cast<std::chrono::milliseconds>(support::now().time_since_epoch()).count();
        support::append(dest, "\tdevTime=");
        if (millis < 0) {
            dest.push_back('-');
            support::appendPadded(dest, static_cast<unsigned long long>(-millis), 9);
        } else {
            support::appendPadded(dest, static_cast<unsigned long long>(millis), 10);
        }
    }
    support::append(dest, "\tmsg=");
    appendSanitized(dest, msg.payload);
    for (const auto& entry : context) {
        if (entry.first == levels::kComponentKey)
            continue;
        dest.push_back('\t');
        appendSanitized(dest, entry.first);
        dest.push_back('=');
        appendSanitized(dest, entry.second);
    }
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
