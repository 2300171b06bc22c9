/*
 * Keeps the calling thread's key/value fields in a sorted map reached through ThreadLocal, so
 * every static method acts only on the current thread's map and takes no lock. The component is an
 * ordinary entry under the reserved key, which component() looks up and returns by pointer.
 */
#include "ThreadContext.h"

#include "ThreadLocal.h"

namespace Log {
namespace internal {

namespace {
ThreadContext::Map& threadMap() { return ThreadLocal<ThreadContext::Map>::get(); }
}  // namespace

void ThreadContext::put(const std::string& key, const std::string& value) { threadMap()[key] = value; }

std::string ThreadContext::get(const std::string& key)
{
    const auto& map = threadMap();
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

void ThreadContext::remove(const std::string& key) { threadMap().erase(key); }

void ThreadContext::clear() { threadMap().clear(); }

void ThreadContext::putIfAbsent(const std::string& key, const std::string& value)
{
    // emplace leaves an existing value in place, unlike put's operator[] assignment.
    threadMap().emplace(key, value);
}

void ThreadContext::assign(Map&& fields) { threadMap() = std::move(fields); }

const ThreadContext::Map& ThreadContext::fields() { return threadMap(); }

const std::string* ThreadContext::component()
{
    const auto& map = threadMap();
    const auto it = map.find(componentKey());
    // The pointer stays valid until that entry is erased or the thread's fields are cleared or
    // reassigned.
    return it == map.end() ? nullptr : &it->second;
}

const std::string& ThreadContext::componentKey()
{
    static const std::string key("Component");  // usable during static initialisation too
    return key;
}

}  // namespace internal
}  // namespace Log
