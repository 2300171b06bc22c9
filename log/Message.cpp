#include "Message.h"

#include "Configure.h"
#include "GlobalContext.h"
#include "LogError.h"
#include "MDC.h"
#include "ThreadContext.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <cinttypes>
#include <cstdio>
#include <exception>

namespace Log {

namespace {

// Set while this thread delivers a record: a hook or sink that logs meanwhile would otherwise
// overwrite and clear the fields of the record being delivered.
thread_local bool t_delivering = false;

// Ends a delivery however it ends: the next record must start from an empty thread context.
struct DeliveryScope {
    DeliveryScope() { t_delivering = true; }
    ~DeliveryScope()
    {
        internal::ThreadContext::clear();
        t_delivering = false;
    }
};

void reportSetFieldFailure(const std::exception* e)
{
    if (e)
        internal::logErr("Exception while setting MDC data: ", e->what());
    else
        internal::logErr("Unknown exception while setting MDC data.", "");
}

}  // namespace

Message::Message(const std::string& component, Level level) noexcept
{
    try {
        m_component = component;
        m_level = level;
    } catch (const std::exception& e) {
        internal::logErr("Exception during message creation: ", e.what());
    } catch (...) {
        internal::logErr("Unknown exception during message creation.", "");
    }
}

Message::~Message() = default;

Message& Message::setField(const std::string& key, std::string_view value) noexcept
{
    try {
        m_fields[key].assign(value.data(), value.size());
    } catch (const std::exception& e) {
        reportSetFieldFailure(&e);
    } catch (...) {
        reportSetFieldFailure(nullptr);
    }
    return *this;
}

Message& Message::operator()(const std::string& key, bool value) noexcept
{
    return setField(key, value ? "true" : "false");
}

Message& Message::operator()(const std::string& key, const char* value) noexcept
{
    return setField(key, value ? value : "NULL");
}

Message& Message::operator()(const std::string& key, const void* value) noexcept
{
    if (!value)
        return setField(key, "NULL");
    char text[2 + 2 * sizeof(void*) + 1];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<std::uintptr_t>(value));
    return setField(key, text);
}

Message& Message::operator()(const std::string& key, const std::string& value) noexcept
{
    return setField(key, value);
}

Message& Message::operator()(const std::string& key, std::uint32_t value) noexcept
{
    const fmt::format_int text(value);
    return setField(key, std::string_view(text.data(), text.size()));
}

Message& Message::operator()(const std::string& key, std::int32_t value) noexcept
{
    const fmt::format_int text(value);
    return setField(key, std::string_view(text.data(), text.size()));
}

Message& Message::operator()(const std::string& key, float value) noexcept
{
    // "%f" of a float: 6 decimals, up to 39 integer digits for the largest float.
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return setField(key, text);
}

void Message::operator()(const std::string& text) noexcept
{
    using internal::ThreadContext;
    try {
        m_text = text;
        if (static_cast<std::int32_t>(m_level) < g_LogLevel.load(std::memory_order_relaxed))
            return;
        if (internal::hasShutDown())
            return;  // the loggers and hooks are gone: nothing left to send to
        if (t_delivering) {
            internal::logErr("Record dropped: logged while another record was being delivered: ", m_text);
            return;
        }
        DeliveryScope delivery;
        if (m_messageCallback && !m_messageCallback(*this))
            return;

        // Precedence, lowest first: environment, MDC stack, the record's fields, its component.
        // The fields move in whole; the others fill only the keys still free.
        const GlobalContext& global = GlobalContext::instance();
        if (ThreadContext::fields().empty()) {
            ThreadContext::assign(std::move(m_fields));
            const auto& stack = MDC::stack();
            for (auto it = stack.rbegin(); it != stack.rend(); ++it)
                ThreadContext::putIfAbsent((*it)->key(), (*it)->value());
            global.forEach([](const std::string& key, const std::string& value) {
                ThreadContext::putIfAbsent(key, value);
            });
        } else {
            global.forEach([](const std::string& key, const std::string& value) { ThreadContext::put(key, value); });
            for (const MDC* entry : MDC::stack())
                ThreadContext::put(entry->key(), entry->value());
            for (const auto& field : m_fields)
                ThreadContext::put(field.first, field.second);
        }
        if (!m_component.empty())
            ThreadContext::put(ThreadContext::componentKey(), m_component);

        // Our own reference: a configuration running on another thread may replace the default
        // logger while this record is delivered.
        const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger();
        if (logger)
            logger->log(spdlog::source_loc{}, static_cast<spdlog::level::level_enum>(m_level),
                        spdlog::string_view_t(m_text));
    } catch (const std::exception& e) {
        internal::logErr("Exception during message logging: ", e.what());
        internal::logErr("\tMessage was: ", m_text);
    } catch (...) {
        internal::logErr("Unknown exception during message logging.", "");
        internal::logErr("\tMessage was: ", m_text);
    }
}

}  // namespace Log
