#pragma once
// One log record: component, level and key/value fields, sent when its text is given:
//
//   Log::Message("Export", Log::Level::Info)("Function", "ExportNUCBinaryData")("bytes", n)("returned");
//
// Destroying a record whose text was never given sends nothing.

#include "Level.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Log {

// Minimum level of records that go on (numeric Level); changed by Log::configure.
extern std::atomic<std::int32_t> g_LogLevel;

class Message {
public:
    using Fields = std::map<std::string, std::string>;

    Message(const std::string& component, Level level) noexcept;
    ~Message();

    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    Message& operator()(const std::string& key, bool value) noexcept;
    Message& operator()(const std::string& key, const char* value) noexcept;
    Message& operator()(const std::string& key, const void* value) noexcept;
    Message& operator()(const std::string& key, const std::string& value) noexcept;
    Message& operator()(const std::string& key, std::uint32_t value) noexcept;
    Message& operator()(const std::string& key, std::int32_t value) noexcept;
    Message& operator()(const std::string& key, float value) noexcept;

    // Stores the text and sends the record; ends the record's use.
    void operator()(const std::string& text) noexcept;

    const std::string& component() const { return m_component; }
    std::string& component() { return m_component; }
    const std::string& text() const { return m_text; }
    std::string& text() { return m_text; }
    Level level() const { return m_level; }
    void setLevel(Level level) { m_level = level; }
    const Fields& fields() const { return m_fields; }
    Fields& fields() { return m_fields; }

    // Optional filter set by the embedding program: a record for which it returns false is
    // dropped. It may change the record.
    static std::function<bool(Message&)> m_messageCallback;

private:
    Message& setField(const std::string& key, std::string_view value) noexcept;

    std::string m_component;
    std::string m_text;
    Level m_level = Level::Info;
    Fields m_fields;
};

}  // namespace Log
