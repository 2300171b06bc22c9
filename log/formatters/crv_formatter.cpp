/*
 * Writes the columnar line shown in the header: UTC time with nanoseconds, a coloured level
 * letter, pid and tid each left-aligned in six columns, and a source field fitted to 20 columns.
 * The payload and the thread's bracketed context fields follow. The application name is fixed at
 * construction; the component is read from the calling thread's context for each record.
 */
#include "crv_formatter.h"

#include "format_support.h"
#include "formatter_levels.h"

#include "../ThreadContext.h"
#include "../TimeText.h"

#include <spdlog/pattern_formatter.h>

#include <algorithm>

namespace Log {
namespace formatters {

namespace {

constexpr std::size_t kSourceWidth = 20;
constexpr std::size_t kAppShare = 9;
constexpr std::size_t kComponentShare = 10;

void appendPart(spdlog::memory_buf_t& dest, const std::string& text, std::size_t length)
{
    fmt_helper::append_string_view(spdlog::string_view_t(text.data(), length), dest);
}

// A number left-aligned in six columns; longer numbers widen the column.
template <typename Int>
void appendLeftAligned6(spdlog::memory_buf_t& dest, Int value)
{
    // Example: pid 123 is written as "123" followed by three pad spaces; a seven-digit id takes
    // seven columns.
    const spdlog::details::padding_info six(6, spdlog::details::padding_info::pad_side::right, false);
    spdlog::details::scoped_padder padder(fmt_helper::count_digits(value), six, dest);
    fmt_helper::append_int(value, dest);
}

}  // namespace

crv_formatter::crv_formatter(std::string appName) : m_appName(appName.empty() ? std::string("-") : std::move(appName)) {}

void crv_formatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest)
{
    dest.push_back('[');
    timetext::appendUtcTimeOfDay(msg.time, dest);
    fmt_helper::append_string_view("] ", dest);

    static const char kLetters[] = "TDIWECO";
    msg.color_range_start = dest.size();
    dest.push_back('[');
    // kLetters is indexed by levels::index, one letter per level.
    dest.push_back(kLetters[levels::index(msg.level)]);
    dest.push_back(']');
    msg.color_range_end = dest.size();

    fmt_helper::append_string_view(" [P=", dest);
    appendLeftAligned6(dest, support::processId());
    fmt_helper::append_string_view(" T=", dest);
    appendLeftAligned6(dest, msg.thread_id);
    fmt_helper::append_string_view("] [", dest);

    // The source field: application, or application/component sharing 20 columns, where each
    // side may use the room the other leaves.
    const std::string* component = internal::ThreadContext::component();
    std::size_t padding;
    if (!component) {
        const std::size_t appLength = std::min(m_appName.size(), kSourceWidth);
        appendPart(dest, m_appName, appLength);
        padding = kSourceWidth - appLength;
    } else {
        const std::string& name = *component;
        // Each side gets its own share plus whatever the other side leaves unused, and the two
        // lengths together never exceed the 19 columns left after the slash.
        const std::size_t appRoom = kAppShare + (name.size() < kComponentShare ? kComponentShare - name.size() : 0);
        const std::size_t nameRoom = kComponentShare + (m_appName.size() < kAppShare ? kAppShare - m_appName.size() : 0);
        const std::size_t appLength = std::min(m_appName.size(), appRoom);
        // Example: app "server" (6) and component "network-manager" (15) give appRoom 9 and
        // nameRoom 13, so "server/network-manag" fills all 20 columns and padding is 0.
        const std::size_t nameLength = std::min(name.size(), nameRoom);
        appendPart(dest, m_appName, appLength);
        dest.push_back('/');
        appendPart(dest, name, nameLength);
        padding = kSourceWidth - 1 - appLength - nameLength;
    }
    dest.push_back(']');
    for (std::size_t i = 0; i <= padding; ++i)  // the padding and one space
        dest.push_back(' ');

    fmt_helper::append_string_view(msg.payload, dest);
    support::appendBracketedFields(dest);
    dest.push_back('\n');
}

// Rebuilding from m_appName keeps the "-" substitution harmless, since that name is never empty.
std::unique_ptr<spdlog::formatter> crv_formatter::clone() const { return std::make_unique<crv_formatter>(m_appName); }

}  // namespace formatters
}  // namespace Log
