#include "crv_formatter.h"

#include "../ThreadContext.h"
#include "../TimeText.h"

#include <spdlog/details/os.h>

#include <algorithm>

namespace Log {
namespace formatters {

namespace {

constexpr std::size_t kSourceWidth = 20;
constexpr std::size_t kAppShare = 9;
constexpr std::size_t kComponentShare = 10;

void append(spdlog::memory_buf_t& dest, const char* text, std::size_t size) { dest.append(text, text + size); }

void append(spdlog::memory_buf_t& dest, const std::string& text) { append(dest, text.data(), text.size()); }

template <std::size_t N>
void appendLiteral(spdlog::memory_buf_t& dest, const char (&text)[N])
{
    append(dest, text, N - 1);
}

void appendSpaces(spdlog::memory_buf_t& dest, std::size_t count)
{
    for (; count > 0; --count)
        dest.push_back(' ');
}

// A number left-aligned in six columns; longer numbers widen the column.
template <typename Int>
void appendLeftAligned6(spdlog::memory_buf_t& dest, Int value)
{
    const fmt::format_int digits(value);
    append(dest, digits.data(), digits.size());
    if (digits.size() < 6)
        appendSpaces(dest, 6 - digits.size());
}

}  // namespace

crv_formatter::crv_formatter(std::string appName) : m_appName(appName.empty() ? std::string("-") : std::move(appName)) {}

void crv_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    dest.push_back('[');
    timetext::appendUtcTimeOfDay(msg.time, dest);
    appendLiteral(dest, "] ");

    static const char kLetters[] = "TDIWECO";
    const auto level = static_cast<std::size_t>(msg.level);
    msg.color_range_start = dest.size();
    dest.push_back('[');
    dest.push_back(level < 7 ? kLetters[level] : '?');
    dest.push_back(']');
    msg.color_range_end = dest.size();

    appendLiteral(dest, " [P=");
    appendLeftAligned6(dest, spdlog::details::os::pid());
    appendLiteral(dest, " T=");
    appendLeftAligned6(dest, msg.thread_id);
    appendLiteral(dest, "] [");

    // The source field: application, or application/component sharing 20 columns, where each
    // side may use the room the other leaves.
    const auto& context = internal::ThreadContext::fields();
    const auto component = context.find(internal::ThreadContext::componentKey());
    std::size_t padding;
    if (component == context.end()) {
        const std::size_t appLength = std::min(m_appName.size(), kSourceWidth);
        append(dest, m_appName.data(), appLength);
        padding = kSourceWidth - appLength;
    } else {
        const std::string& name = component->second;
        const std::size_t appRoom = kAppShare + (name.size() < kComponentShare ? kComponentShare - name.size() : 0);
        const std::size_t nameRoom = kComponentShare + (m_appName.size() < kAppShare ? kAppShare - m_appName.size() : 0);
        const std::size_t appLength = std::min(m_appName.size(), appRoom);
        const std::size_t nameLength = std::min(name.size(), nameRoom);
        append(dest, m_appName.data(), appLength);
        dest.push_back('/');
        append(dest, name.data(), nameLength);
        padding = kSourceWidth - 1 - appLength - nameLength;
    }
    dest.push_back(']');
    appendSpaces(dest, padding + 1);

    append(dest, msg.payload.data(), msg.payload.size());

    bool first = true;
    for (const auto& entry : context) {
        if (entry.first == internal::ThreadContext::componentKey())
            continue;
        if (first)
            appendLiteral(dest, " [");
        else
            dest.push_back(' ');
        first = false;
        append(dest, entry.first);
        dest.push_back('=');
        append(dest, entry.second);
    }
    if (!first)
        dest.push_back(']');
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> crv_formatter::clone() const { return std::make_unique<crv_formatter>(m_appName); }

}  // namespace formatters
}  // namespace Log
