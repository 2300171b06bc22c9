#pragma once
// The library's columnar line:
// [HH:MM:SS.nnnnnnnnn] [I] [P=pid    T=tid   ] [app/component]      text [key=value ...]

#include <spdlog/formatter.h>

#include <string>

namespace Log {
namespace formatters {

class crv_formatter final : public spdlog::formatter {
public:
    // An empty name prints as "-".
    explicit crv_formatter(std::string appName);

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

    const std::string& appName() const { return m_appName; }

private:
    std::string m_appName;
};

}  // namespace formatters
}  // namespace Log
