#pragma once
// Writes one JSON object member by member with the separators of a compact or indented form.

#include "format_support.h"
#include "json_escape.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace Log {
namespace formatters {

struct JsonStyle {
    const char* open;     // before the first member, "{" included
    const char* between;  // between two members
    const char* close;    // after the last member, line end included
};

namespace json_styles {
constexpr JsonStyle kCompact{"{ ", ", ", "}\n"};
// JSON and GELF keep the space before the line break; ECS has none.
constexpr JsonStyle kIndented{"{ \n\t", ", \n\t", "\n}\n"};
constexpr JsonStyle kEcsIndented{"{\n\t", ",\n\t", "\n}\n"};
}  // namespace json_styles

// The member name for a record field whose own name is `name`: the name itself unless `taken`
// says a member of that name is, or will be, written already; then with '_' appended as often
// as needed. So a field called like a fixed member ("Message", "PID") keeps its value next to
// the fixed one instead of producing a second member of that name.
template <typename Taken>
std::string freeMemberName(std::string name, Taken taken)
{
    while (taken(name))
        name.push_back('_');
    return name;
}

template <size_t N>
bool isOneOf(const std::string& name, const char* const (&names)[N])
{
    return std::find_if(std::begin(names), std::end(names), [&](const char* fixed) { return name == fixed; }) !=
           std::end(names);
}

class JsonRecordWriter {
public:
    JsonRecordWriter(spdlog::memory_buf_t& dest, const JsonStyle& style) : m_dest(dest), m_style(style) {}

    // Starts a member whose name needs no escaping; the value follows.
    spdlog::memory_buf_t& name(spdlog::string_view_t name)
    {
        separator();
        m_dest.push_back('"');
        fmt_helper::append_string_view(name, m_dest);
        fmt_helper::append_string_view("\": ", m_dest);
        return m_dest;
    }
    // Starts a member named prefix + escaped(key).
    spdlog::memory_buf_t& escapedName(spdlog::string_view_t prefix, spdlog::string_view_t key)
    {
        separator();
        m_dest.push_back('"');
        fmt_helper::append_string_view(prefix, m_dest);
        escapeJsonStr(m_dest, key);
        fmt_helper::append_string_view("\": ", m_dest);
        return m_dest;
    }
    void rawString(spdlog::string_view_t name, spdlog::string_view_t alreadyEscaped)
    {
        this->name(name);
        quoted(alreadyEscaped);
    }
    void string(spdlog::string_view_t name, spdlog::string_view_t value)
    {
        this->name(name);
        escapedString(value);
    }
    void number(spdlog::string_view_t name, long long value)
    {
        this->name(name);
        fmt_helper::append_int(value, m_dest);
    }
    void quoted(spdlog::string_view_t alreadyEscaped)
    {
        m_dest.push_back('"');
        fmt_helper::append_string_view(alreadyEscaped, m_dest);
        m_dest.push_back('"');
    }
    void escapedString(spdlog::string_view_t value)
    {
        m_dest.push_back('"');
        escapeJsonStr(m_dest, value);
        m_dest.push_back('"');
    }
    void finish() { fmt_helper::append_string_view(m_style.close, m_dest); }

    // Where the member started last (after its separator), for colour ranges.
    size_t memberStart() const { return m_memberStart; }

private:
    void separator()
    {
        fmt_helper::append_string_view(m_first ? m_style.open : m_style.between, m_dest);
        m_first = false;
        m_memberStart = m_dest.size();
    }

    spdlog::memory_buf_t& m_dest;
    const JsonStyle m_style;
    bool m_first = true;
    size_t m_memberStart = 0;
};

}  // namespace formatters
}  // namespace Log
