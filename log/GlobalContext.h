#pragma once
// Process-wide fields added to every record, read once from the environment variable
// CRV_LOG_CONTEXT ("key=value:key2=value2", backslash escapes the next character).

#include <map>
#include <shared_mutex>
#include <string>

namespace Log {

class GlobalContext {
public:
    using Map = std::map<std::string, std::string>;

    // Created and filled from the environment on first use; lives until process exit.
    static GlobalContext& instance();

    // Calls fn(key, value) for each entry under the read lock.
    template <typename Fn>
    void forEach(Fn&& fn) const
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        for (const auto& entry : m_entries)
            fn(entry.first, entry.second);
    }

    Map entries() const;

    // Parses a CRV_LOG_CONTEXT value.
    static Map parse(const std::string& text);

private:
    GlobalContext();
    void fillFromEnvironment();

    mutable std::shared_mutex m_lock;
    Map m_entries;
};

}  // namespace Log
