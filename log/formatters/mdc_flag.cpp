#include "mdc_flag.h"

#include "../ThreadContext.h"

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
    // Padding as spdlog pads its own flags: measure, then fill to the requested width.
    const auto start = dest.size();
    appendContext(dest);
    if (!padinfo_.enabled())
        return;
    const auto written = dest.size() - start;
    if (written >= padinfo_.width_) {
        if (padinfo_.truncate_)
            dest.resize(start + padinfo_.width_);
        return;
    }
    const auto fill = padinfo_.width_ - written;
    std::string spaces(fill, ' ');
    using side = spdlog::details::padding_info::pad_side;
    if (padinfo_.side_ == side::left) {
        std::string content(dest.data() + start, written);
        dest.resize(start);
        dest.append(spaces.data(), spaces.data() + fill);
        dest.append(content.data(), content.data() + content.size());
    } else if (padinfo_.side_ == side::center) {
        const auto half = fill / 2;
        std::string content(dest.data() + start, written);
        dest.resize(start);
        dest.append(spaces.data(), spaces.data() + half);
        dest.append(content.data(), content.data() + content.size());
        dest.append(spaces.data(), spaces.data() + (fill - half));
    } else {
        dest.append(spaces.data(), spaces.data() + fill);
    }
}

std::unique_ptr<spdlog::custom_flag_formatter> mdc_flag::clone() const { return std::make_unique<mdc_flag>(); }

}  // namespace formatters
}  // namespace Log
