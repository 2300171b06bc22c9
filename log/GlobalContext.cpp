/*
 * Holds the process-wide key/value pairs read from CRV_LOG_CONTEXT. instance creates the single
 * object on first call and fills it under the write lock. Failures are reported rather than
 * thrown, so a bad variable leaves the map empty. parse splits on unescaped colons and keeps pairs
 * with a non-empty key.
 */
#include "GlobalContext.h"

#include "LogError.h"

#include <cstdlib>
#include <exception>
#include <mutex>

namespace Log {

GlobalContext::GlobalContext() = default;

GlobalContext& GlobalContext::instance()
{
    // The local static is initialized once even under concurrent first calls, so only one object
    // is created and filled.
    static GlobalContext* context = [] {
        auto* created = new GlobalContext();  // never freed: records may be sent during exit
        try {
            created->fillFromEnvironment();
        } catch (const std::exception& e) {
            internal::logErr("Exception while initializing GlobalContext: ", e.what());
        } catch (...) {
            internal::logErr("Unknown exception while initializing GlobalContext", "");
        }
        return created;
    }();
    return *context;
}

GlobalContext::Map GlobalContext::entries() const
{
    // Returns a copy made under the shared lock, so callers can use it after the lock is released.
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_entries;
}

void GlobalContext::fillFromEnvironment()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    try {
        // Not taken from the environment of a privileged (set-user-id) host process.
        const char* value = secure_getenv("CRV_LOG_CONTEXT");
        if (!value || !*value)
            return;
        m_entries = parse(value);
    } catch (const std::exception& e) {
        internal::logErr("Exception while parsing environment string: ", e.what());
    } catch (...) {
        internal::logErr("Unknown exception while parsing environment string", "");
    }
}

GlobalContext::Map GlobalContext::parse(const std::string& text)
{
    Map entries;
    std::string entry;
    auto finishEntry = [&] {
        const auto equals = entry.find('=');
        // For example, "a=1:b\:c=2:=x:noeq" yields a→"1" and "b:c"→"2". "=x" has an empty key and
        // "noeq" has no '=', so both are dropped. A repeated key keeps its last value, and "k=a=b"
        // gives k→"a=b".
        if (equals != std::string::npos && equals > 0)
            entries[entry.substr(0, equals)] = entry.substr(equals + 1);
        entry.clear();
    };
    bool escaped = false;
    for (char c : text) {
        if (escaped) {
            entry.push_back(c);
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == ':') {
            finishEntry();
        } else {
            entry.push_back(c);
        }
    }
    // The text need not end with ':', so the last entry is closed here; a trailing lone backslash
    // is dropped.
    finishEntry();
    return entries;
}

}  // namespace Log
