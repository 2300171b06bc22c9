/*
 * Pattern flag that appends the thread's context entries as a bracketed, comma-separated list of
 * key: value pairs, or nothing at all when the context is empty.
 */
#include "mdc_csv_flag.h"

#include "../ThreadContext.h"

namespace Log {
namespace formatters {

void mdc_csv_flag::format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest)
{
    const auto& context = internal::ThreadContext::fields();
    if (context.empty())
        return;
    // This is an upper bound for reserve: 3 bytes for " [" and "]", plus 4 per entry for ": " and
    // ", ". One entry a=1 writes " [a: 1]".
    std::size_t length = 3;
    for (const auto& entry : context)
        length += entry.first.size() + entry.second.size() + 4;
    dest.reserve(dest.size() + length);

    const auto append = [&dest](const std::string& text) { dest.append(text.data(), text.data() + text.size()); };
    dest.push_back(' ');
    dest.push_back('[');
    bool first = true;
    for (const auto& entry : context) {
        if (!first) {
            dest.push_back(',');
            dest.push_back(' ');
        }
        first = false;
        append(entry.first);
        dest.push_back(':');
        dest.push_back(' ');
        append(entry.second);
    }
    dest.push_back(']');
}

std::unique_ptr<spdlog::custom_flag_formatter> mdc_csv_flag::clone() const { return std::make_unique<mdc_csv_flag>(); }

}  // namespace formatters
}  // namespace Log
