#pragma once
// A look at a configuration file before the XML reader parses it: the reader recurses once
// per nesting level, so a file nested deeply enough would overflow the stack of the program
// that loads us.

#include <cstddef>
#include <string>

namespace Log {
namespace internal {

// Far above anything a logging configuration needs.
constexpr std::size_t kMaxXmlFileBytes = 1024 * 1024;
constexpr std::size_t kMaxXmlMarkup = 512;
constexpr int kMaxXmlDepth = 64;

// False, with the reason in `problem`, when the text is too large, holds more than
// kMaxXmlMarkup '<' (whatever the reader makes of them, it cannot nest deeper than that), or
// its elements nest deeper than kMaxXmlDepth. For the depth, comments, CDATA sections,
// declarations and quoted attribute values are skipped, so what they hold never counts.
bool xmlTextWithinLimits(const std::string& text, std::string& problem);

// The same for a file. A file that cannot be read passes: the XML reader reports it.
bool xmlFileWithinLimits(const std::string& path, std::string& problem);

}  // namespace internal
}  // namespace Log
