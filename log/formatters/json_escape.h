#pragma once
// JSON string escaping shared by the JSON, GELF and ECS records and logfmt's quoted values.

#include <spdlog/common.h>

#include <string>

namespace Log {
namespace formatters {

// Quote and backslash get a backslash; backspace, TAB, line feed, form feed and carriage return
// their short escapes; every other control character becomes \u00XX so the record stays valid
// JSON (collectors drop records with raw control characters).
void escapeJsonStr(spdlog::memory_buf_t& dest, spdlog::string_view_t text);
std::string escapeJsonStr(const std::string& text);

}  // namespace formatters
}  // namespace Log
