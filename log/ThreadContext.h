#pragma once
// Per-thread key/value fields that every formatter and sink reads for the record being sent.
// spdlog 1.10 has no mapped diagnostic context, so the library keeps its own; it is keyed and
// ordered like the one of newer spdlog releases (a sorted map), so output matches theirs.

#include <map>
#include <string>

namespace Log {
namespace internal {

class ThreadContext {
public:
    using Map = std::map<std::string, std::string>;

    static void put(const std::string& key, const std::string& value);
    static std::string get(const std::string& key);
    static void remove(const std::string& key);
    static void clear();
    // Sets the key only when it is absent.
    static void putIfAbsent(const std::string& key, const std::string& value);
    // Replaces all of the calling thread's fields at once.
    static void assign(Map&& fields);
    // The calling thread's fields.
    static const Map& fields();

    // The reserved key that carries a record's component.
    static const std::string& componentKey();
    // The calling thread's component entry, nullptr when there is none.
    static const std::string* component();
    // Calls visit(key, value) for every entry but the component, in key order.
    template <typename Visit>
    static void forEachField(Visit visit)
    {
        for (const auto& entry : fields())
            if (entry.first != componentKey())
                visit(entry.first, entry.second);
    }
};

}  // namespace internal
}  // namespace Log
