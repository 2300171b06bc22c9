#include "cef_formatter.h"

#include "formatter_levels.h"

#include "../ThreadContext.h"

#include <ctime>

namespace Log {
namespace formatters {

namespace {
void appendEscaped(spdlog::memory_buf_t& dest, spdlog::string_view_t text, bool escapeEquals)
{
    for (char c : text) {
        if (support::appendEscapedLineBreak(dest, c))
            continue;
        switch (c) {
        case '\\':
        case '|':
            dest.push_back('\\');
            dest.push_back(c);
            break;
        case '=':
            if (escapeEquals)
                dest.push_back('\\');
            dest.push_back(c);
            break;
        default:
            dest.push_back(c);
        }
    }
}

void appendTwo(spdlog::memory_buf_t& dest, int value) { support::appendPadded(dest, static_cast<unsigned>(value), 2); }
}  // namespace

cef_formatter::cef_formatter(const Identity& identity)
{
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
    support::append(dest, support::monthAbbrev(local.tm_mon));
    dest.push_back(' ');
    appendTwo(dest, local.tm_mday);
    dest.push_back(' ');
    support::appendTimeOfDay(dest, local);
    dest.push_back(' ');

    support::append(dest, m_prefix);
    const auto& context = internal::ThreadContext::fields();
    const auto component = context.find(levels::kComponentKey);
    if (component != context.end())
        appendEscaped(dest, component->second, false);
    else
        support::append(dest, "default");
    dest.push_back('|');
    appendEscaped(dest, msg.payload, false);
    dest.push_back('|');

    msg.color_range_start = dest.size();
    support::append(dest, levels::kCefSeverity[support::levelIndex(msg.level)]);
    msg.color_range_end = dest.size();
    dest.push_back('|');

    support::append(dest, "pid=");
    support::appendInt(dest, support::processId());
    support::append(dest, " tid=");
    support::appendUInt(dest, msg.thread_id);
    for (const auto& entry : context) {
        if (entry.first == levels::kComponentKey)
            continue;
        dest.push_back(' ');
        appendEscaped(dest, entry.first, true);
        dest.push_back('=');
        appendEscaped(dest, entry.second, true);
    }
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> cef_formatter::clone() const { return std::make_unique<cef_formatter>(*this); }

}  // namespace formatters
}  // namespace Log
