#pragma once
// Helpers shared by the logging tests: a sink that keeps what it receives, the library's error
// lines collected through its hook, and a temporary folder.

#include "log/LogError.h"
#include "log/Message.h"
#include "log/ThreadContext.h"
#include "log/formatters/crv_formatter.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace logtest {

struct Captured {
    std::string line;     // formatted by the sink's formatter
    std::string payload;  // the record's text as spdlog got it
    int level;
    std::map<std::string, std::string> context;  // the thread context while the sink ran
};

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<Captured> records()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return m_records;
    }
    // Runs inside sink_it_, after the record was captured.
    std::function<void()> onRecord;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        m_records.push_back({std::string(formatted.data(), formatted.size()),
                             std::string(msg.payload.data(), msg.payload.size()), static_cast<int>(msg.level),
                             Log::internal::ThreadContext::fields()});
        if (onRecord)
            onRecord();
    }
    void flush_() override {}

private:
    std::vector<Captured> m_records;
};

// Installs a default logger that writes to a CaptureSink in the columnar format.
inline std::shared_ptr<CaptureSink> installCapture(const std::string& appName = "KstNUC")
{
    auto sink = std::make_shared<CaptureSink>();
    sink->set_formatter(std::make_unique<Log::formatters::crv_formatter>(appName));
    auto logger = std::make_shared<spdlog::logger>(appName, sink);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
    return sink;
}

// Collects the library's error lines for its lifetime.
class ErrorLines {
public:
    ErrorLines()
    {
        Log::g_errorCallback = [this](const char* line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.emplace_back(line);
        };
    }
    ~ErrorLines() { Log::g_errorCallback = nullptr; }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Keeps the library's level and hooks as a test found them.
class LogStateGuard {
public:
    LogStateGuard() : m_level(Log::g_LogLevel.load()) {}
    ~LogStateGuard()
    {
        Log::g_LogLevel.store(m_level);
        Log::Message::m_messageCallback = nullptr;
    }

private:
    std::int32_t m_level;
};

inline std::string makeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/logtest.XXXXXX";
    char* made = mkdtemp(&pattern[0]);
    return made ? std::string(made) : std::string();
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace logtest
