#pragma once
// Collects the records the library sends, through the logging library's filter hook, and
// drops them so nothing is printed.

#include "log/Message.h"

#include <map>
#include <string>
#include <vector>

struct CapturedRecord {
    std::string component;
    Log::Level level;
    std::map<std::string, std::string> fields;
    std::string text;

    std::string field(const std::string& key) const
    {
        const auto it = fields.find(key);
        return it == fields.end() ? std::string("<absent>") : it->second;
    }
    bool has(const std::string& key) const { return fields.count(key) != 0; }
};

class RecordCapture {
public:
    RecordCapture()
    {
        m_previousLevel = Log::g_LogLevel.load();
        Log::g_LogLevel.store(0);
        Log::Message::m_messageCallback = [this](Log::Message& message) {
            records.push_back({message.component(), message.level(), message.fields(), message.text()});
            return false;
        };
    }
    ~RecordCapture()
    {
        Log::Message::m_messageCallback = nullptr;
        Log::g_LogLevel.store(m_previousLevel);
    }

    // Records of one function, in the order sent.
    std::vector<CapturedRecord> of(const std::string& function) const
    {
        std::vector<CapturedRecord> result;
        for (const auto& record : records)
            if (record.field("Function") == function)
                result.push_back(record);
        return result;
    }

    std::vector<CapturedRecord> records;

private:
    int m_previousLevel;
};
