/*
 * Escapes text byte by byte for use inside a JSON string, writing straight into the buffer. The
 * string overload runs the same code into a local buffer and is used for values escaped once at
 * construction.
 */
#include "json_escape.h"

#include "format_support.h"

namespace Log {
namespace formatters {

void escapeJsonStr(spdlog::memory_buf_t& dest, spdlog::string_view_t text)
{
    static const char hex[] = "0123456789abcdef";
    for (char c : text) {
        // The unsigned view lets bytes 0x80 and above, as in UTF-8 sequences, skip the control
        // check and pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
        case '\\':
            dest.push_back('\\');
            dest.push_back(c);
            break;
        case '\b':
            fmt_helper::append_string_view("\\b", dest);
            break;
        case '\t':
            fmt_helper::append_string_view("\\t", dest);
            break;
        case '\n':
            fmt_helper::append_string_view("\\n", dest);
            break;
        case '\f':
            fmt_helper::append_string_view("\\f", dest);
            break;
        case '\r':
            fmt_helper::append_string_view("\\r", dest);
            break;
        default:
            if (byte < 0x20) {
                const char escaped[6] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
                dest.append(escaped, escaped + 6);
            } else {
                dest.push_back(c);
            }
        }
    }
}

std::string escapeJsonStr(const std::string& text)
{
    spdlog::memory_buf_t buf;
    escapeJsonStr(buf, text);
    return std::string(buf.data(), buf.size());
}

}  // namespace formatters
}  // namespace Log
