#pragma once
// A key/value pair attached to the calling thread for the lifetime of the object: every record
// sent from that thread while it lives carries the pair (a record's own fields win).

#include <string>
#include <vector>

namespace Log {

class MDC {
public:
    MDC(std::string key, std::string value);
    ~MDC();

    MDC(const MDC&) = delete;
    MDC& operator=(const MDC&) = delete;

    const std::string& key() const { return m_key; }
    const std::string& value() const { return m_value; }

    // The entries active on the calling thread, first pushed first.
    static const std::vector<const MDC*>& stack();

private:
    std::string m_key;
    std::string m_value;
};

}  // namespace Log
