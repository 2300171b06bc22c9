#pragma once
// Hands each formatted record, NUL-terminated, to a hook of the embedding program.

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <functional>
#include <mutex>

namespace Log {
namespace sinks {

class callback_sink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    using callback_t = std::function<void(const char*)>;

    explicit callback_sink(callback_t callback);

protected:
    // The hook runs without a lock and may be called from several threads at once.
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}
    void set_pattern_(const std::string& pattern) override;
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    callback_t m_callback;
    // Formatters may keep state between records (spdlog's pattern formatter caches its time
    // stamp), so only formatting itself is serialised.
    std::mutex m_formatMutex;
};

}  // namespace sinks
}  // namespace Log
