#pragma once
// spdlog pattern formatters with the library's flags: Custom1/Custom2, format Spdlog and the
// system log sink's line.

#include <spdlog/pattern_formatter.h>

#include <memory>
#include <string>

namespace Log {
namespace formatters {

// The pattern with the flags 'N', '/', '*', '&' and the newer full line '+' registered.
std::unique_ptr<spdlog::pattern_formatter> makeCustomPatternFormatter(const std::string& pattern,
                                                                      const std::string& hostname);
// What spdlog's default pattern prints in its newer releases, thread context included.
std::unique_ptr<spdlog::pattern_formatter> makeSpdlogDefaultFormatter();
// "[%l] %v PID: %P%*" for the system log sink.
std::unique_ptr<spdlog::pattern_formatter> makeSyslogSinkFormatter();

}  // namespace formatters
}  // namespace Log
