/*
 * Pattern flag that prints the thread context as space-separated key:value pairs, padded to the
 * width the pattern gives the flag.
 */
#include "mdc_flag.h"

#include "../ThreadContext.h"

#include <spdlog/pattern_formatter.h>

namespace Log {
namespace formatters {

void mdc_flag::appendContext(spdlog::memory_buf_t& dest)
{
    bool first = true;
    for (const auto& entry : internal::ThreadContext::fields()) {
        if (!first)
            dest.push_back(' ');
        first = false;
        dest.append(entry.first.data(), entry.first.data() + entry.first.size());
        dest.push_back(':');
        dest.append(entry.second.data(), entry.second.data() + entry.second.size());
    }
}

void mdc_flag::format(const spdlog::details::log_msg&, const std::tm&, spdlog::memory_buf_t& dest)
{
    // Padded as spdlog pads its own flags, which needs the length up front.
    const auto& fields = internal::ThreadContext::fields();
    // Exact output length: one space between entries, plus key, colon and value for each entry.
    // For {a:1, bb:22} this is 1 + 3 + 5 = 9, the length of "a:1 bb:22".
    std::size_t length = fields.empty() ? 0 : fields.size() - 1;
    for (const auto& entry : fields)
        length += entry.first.size() + 1 + entry.second.size();
    // The padder writes leading padding now and trailing padding when it leaves scope, so the body
    // must be appended while it lives.
    spdlog::details::scoped_padder padder(length, padinfo_, dest);
    appendContext(dest);
}

std::unique_ptr<spdlog::custom_flag_formatter> mdc_flag::clone() const { return std::make_unique<mdc_flag>(); }

}  // namespace formatters
}  // namespace Log
