/*
 * spdlog sink that formats each record into a reused buffer under its own mutex. It then passes
 * the terminated text to the hook outside that lock.
 */
#include "callback_sink.h"

#include "sink_buffer.h"

namespace Log {
namespace sinks {

callback_sink::callback_sink(callback_t callback) : m_callback(std::move(callback)) {}

void callback_sink::sink_it_(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t& buffer = threadBuffer<callback_sink>();
    buffer.clear();
    {
        std::lock_guard<std::mutex> lock(m_formatMutex);
        formatter_->format(msg, buffer);
    }
    terminateForHook(buffer);
    m_callback(buffer.data());
}

void callback_sink::set_pattern_(const std::string& pattern)
{
    // Pattern and formatter swaps take the same mutex, so formatting never sees a formatter while
    // it is being replaced.
    std::lock_guard<std::mutex> lock(m_formatMutex);
    base_sink::set_pattern_(pattern);
}

void callback_sink::set_formatter_(std::unique_ptr<spdlog::formatter> formatter)
{
    std::lock_guard<std::mutex> lock(m_formatMutex);
    base_sink::set_formatter_(std::move(formatter));
}

}  // namespace sinks
}  // namespace Log
