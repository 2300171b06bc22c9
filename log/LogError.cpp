#include "LogError.h"

#include <cstdio>

namespace Log {

namespace internal {

namespace {
// Set while the hook runs on this thread, so a hook that itself reports an error cannot recurse.
thread_local bool t_inErrorHook = false;
}  // namespace

void logErr(const std::string& message, const std::string& detail) noexcept
{
    if (g_errorCallback && !t_inErrorHook) {
        t_inErrorHook = true;
        try {
            const std::string line = message + detail;
            g_errorCallback(line.c_str());
            t_inErrorHook = false;
            return;
        } catch (...) {
        }
        t_inErrorHook = false;
    }
    try {
        std::fwrite(message.data(), 1, message.size(), stderr);
        std::fwrite(detail.data(), 1, detail.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    } catch (...) {
    }
}

}  // namespace internal
}  // namespace Log
