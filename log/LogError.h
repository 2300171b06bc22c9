#pragma once
// The library's own error line: it goes to the embedding program's hook when there is one,
// else to standard error. Never throws.

#include <functional>
#include <string>

namespace Log {

// Receives each internal error line (message and detail joined) instead of standard error.
extern std::function<void(const char*)> g_errorCallback;

namespace internal {

void logErr(const std::string& message, const std::string& detail) noexcept;

}  // namespace internal
}  // namespace Log
