#include "json_escape.h"

#include "format_support.h"

namespace Log {
namespace formatters {

void escapeJsonStr(spdlog::memory_buf_t& dest, spdlog::string_view_t text)
{
    static const char hex[] = "0123456789abcdef";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
        case '\\':
            dest.push_back('\\');
            dest.push_back(c);
            break;
        case '\b':
            support::append(dest, "\\b");
            break;
        case '\t':
            support::append(dest, "\\t");
            break;
        case '\n':
            support::append(dest, "\\n");
            break;
        case '\f':
            support::append(dest, "\\f");
            break;
        case '\r':
            support::append(dest, "\\r");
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
