// The library's process-wide state and its load-time defaults, in one translation unit so that
// the hooks exist (empty) before the defaults run.

#include "Configure.h"
#include "LogError.h"
#include "Message.h"
#include "formatters/crv_formatter.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <exception>

namespace Log {

std::atomic<std::int32_t> g_LogLevel{static_cast<std::int32_t>(Level::Info)};
std::function<void(const char*)> g_errorCallback;
std::function<bool(Message&)> Message::m_messageCallback;

namespace internal {

bool Initializer::m_isInitialized = false;

// Until a configuration completes, records pass the library's level but spdlog stays off.
Initializer::Initializer()
{
    if (m_isInitialized)
        return;  // a configuration earlier in the load sequence stays in force
    try {
        spdlog::set_level(spdlog::level::off);
        spdlog::default_logger()->set_formatter(std::make_unique<formatters::crv_formatter>("-"));
        m_isInitialized = true;
    } catch (const std::exception& e) {
        logErr("Exception during logger initialization: ", e.what());
    } catch (...) {
        logErr("Unknown exception during logger initialization", "");
    }
}

namespace {

std::atomic<bool> g_shutDown{false};

const Initializer loadTimeDefaults;

// Built after spdlog's registry, so destroyed before it: from then on records are dropped
// instead of reaching a destroyed logger (a host's static destructor may still call us).
struct ShutdownMark {
    ShutdownMark() { spdlog::details::registry::instance(); }
    ~ShutdownMark() { g_shutDown.store(true); }
};
const ShutdownMark shutdownMark;

}  // namespace

bool hasShutDown() noexcept { return g_shutDown.load(); }

}  // namespace internal
}  // namespace Log
