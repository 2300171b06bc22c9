/*
 * Writes the '+' flag's whole line in one pass: the date and time with milliseconds, then the
 * logger name, level, source location and thread context, each in brackets and skipped when empty,
 * and finally the message text. The span of the level name is stored in color_range_start/end so a
 * colour sink can tint it.
 */
#include "full_flag.h"

#include "../ThreadContext.h"
#include "format_support.h"
#include "mdc_flag.h"

#include <spdlog/details/os.h>

#include <chrono>

namespace Log {
namespace formatters {

void full_flag::format(const spdlog::details::log_msg& msg, const std::tm& patternTime, spdlog::memory_buf_t& dest)
{
    // spdlog 1.10 breaks the time down only for its own time flags; a day of 0 means it did not.
    const std::tm tm = patternTime.tm_mday != 0
                           ? patternTime
                           : spdlog::details::os::localtime(std::chrono::system_clock::to_time_t(msg.time));
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(msg.time.time_since_epoch()).count() % 1000;
    dest.push_back('[');
    // tm_year counts from 1900, so 126 prints as 2026, padded to four digits.
    fmt_helper::pad_uint(static_cast<unsigned>(tm.tm_year + 1900), 4, dest);
    dest.push_back('-');
    // tm_mon is zero-based.
    fmt_helper::pad2(tm.tm_mon + 1, dest);
    dest.push_back('-');
    fmt_helper::pad2(tm.tm_mday, dest);
    dest.push_back(' ');
    support::appendTimeOfDay(dest, tm);
    dest.push_back('.');
    fmt_helper::pad3(static_cast<unsigned>(millis < 0 ? millis + 1000 : millis), dest);
    dest.push_back(']');
    dest.push_back(' ');

    if (msg.logger_name.size() > 0) {
        dest.push_back('[');
        dest.append(msg.logger_name.data(), msg.logger_name.data() + msg.logger_name.size());
        dest.push_back(']');
        dest.push_back(' ');
    }

    dest.push_back('[');
    // The colour range covers only the level name, not the brackets around it.
    msg.color_range_start = dest.size();
    const auto levelName = spdlog::level::to_string_view(msg.level);
    dest.append(levelName.data(), levelName.data() + levelName.size());
    msg.color_range_end = dest.size();
    dest.push_back(']');
    dest.push_back(' ');

    if (!msg.source.empty()) {
        dest.push_back('[');
        const char* file = msg.source.filename;
        // Only the part after the last '/' is kept, so "src/log/a.cpp" prints as "a.cpp"; a name
        // with no '/' is printed whole.
        for (const char* p = file; *p; ++p)
            if (*p == '/')
                file = p + 1;
        dest.append(file, file + std::char_traits<char>::length(file));
        dest.push_back(':');
        fmt_helper::append_int(msg.source.line, dest);
        dest.push_back(']');
        dest.push_back(' ');
    }

    // Testing fields() first means an empty context leaves no bracket pair in the line.
    if (!internal::ThreadContext::fields().empty()) {
        dest.push_back('[');
        mdc_flag::appendContext(dest);
        dest.push_back(']');
        dest.push_back(' ');
    }

    dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
}

// The flag has no state, so clone just builds a fresh one.
std::unique_ptr<spdlog::custom_flag_formatter> full_flag::clone() const { return std::make_unique<full_flag>(); }

}  // namespace formatters
}  // namespace Log
