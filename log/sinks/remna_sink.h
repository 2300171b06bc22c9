#pragma once
// Sends each record to the Remna log viewer through its extension. Without a usable extension
// the sink stays inert and records sent to it are dropped.

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <string>

namespace Log {
namespace sinks {

class remna_sink : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
public:
    // The GUID naming this library as a client of the viewer.
    static constexpr const char* kClientId = "5C2E9A41-7B3D-4F08-9E61-2D4A8C7B13F0";

    // Loads the extension if nobody holds it and connects; failures are silent.
    explicit remna_sink(const std::string& appName);
    ~remna_sink() override;

    bool connected() const { return m_handle != nullptr; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    void* m_handle = nullptr;
};

}  // namespace sinks
}  // namespace Log
