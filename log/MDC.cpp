#include "MDC.h"

#include "ThreadLocal.h"

#include <algorithm>

namespace Log {

namespace {
std::vector<const MDC*>& threadStack() { return internal::ThreadLocal<std::vector<const MDC*>>::get(); }
}  // namespace

MDC::MDC(std::string key, std::string value) : m_key(std::move(key)), m_value(std::move(value))
{
    threadStack().push_back(this);
}

MDC::~MDC()
{
    // Usually the last entry; scoped objects may still end out of order.
    auto& stack = threadStack();
    auto it = std::find(stack.rbegin(), stack.rend(), this);
    if (it != stack.rend())
        stack.erase(std::next(it).base());
}

const std::vector<const MDC*>& MDC::stack() { return threadStack(); }

}  // namespace Log
