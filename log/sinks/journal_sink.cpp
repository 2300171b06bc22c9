/*
 * Sends records to the systemd journal through sd_journal_sendv, which is loaded at run time.
 * loadSendFunction resolves it once per process, and fieldName turns context keys into journal
 * field names. send builds one iovec per field and reports a failure as spdlog_ex.
 */
#include "journal_sink.h"

#include "../ThreadContext.h"

#include <dlfcn.h>
#include <sys/uio.h>

#include <cerrno>
#include <mutex>

namespace Log {
namespace sinks {
namespace journal {

sendv_t openSendFunction(const std::vector<const char*>& names)
{
    void* handle = nullptr;
    for (const char* name : names) {
        handle = dlopen(name, RTLD_LAZY);
        if (handle)
            break;
    }
    // After the loop, dlerror describes the last name tried; with an empty list it may be null.
    if (!handle) {
        const char* error = dlerror();
        throw systemd_load_ex(std::string("Failed to load systemd library: ") + (error ? error : ""));
    }
    dlerror();
    void* symbol = dlsym(handle, "sd_journal_sendv");
    if (const char* error = dlerror()) {
        const std::string text = error;
        dlclose(handle);
        throw systemd_load_ex("Failed to load sd_journal_sendv function: " + text);
    }
    // The handle is left open so the returned pointer stays valid.
    return reinterpret_cast<sendv_t>(symbol);
}

sendv_t loadSendFunction()
{
    static std::mutex mutex;
    static sendv_t loaded = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // A failed load throws and leaves loaded null, so the next call tries again.
    if (!loaded)
        loaded = openSendFunction({"libsystemd.so.0", "libsystemd.so"});
    return loaded;
}

std::string fieldName(const std::string& key)
{
    // The journal refuses a whole entry for one name outside [A-Z0-9_], starting with a digit
    // or underscore (names with a leading underscore are its own), or longer than 64 bytes.
    constexpr std::size_t kMaxLength = 64;
    std::string name;
    name.reserve(key.size());
    for (char c : key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
        // Leading underscores and digits are dropped: "_9abc" gives "ABC", and "my-key.1" gives
        // "MY_KEY_1".
        if (name.empty() && (c == '_' || (c >= '0' && c <= '9')))
            continue;
        name.push_back(c);
        if (name.size() == kMaxLength)
            break;
    }
    return name;
}

void send(sendv_t sendv, const spdlog::details::log_msg& msg, int priority, const std::string& identity)
{
    const auto& context = internal::ThreadContext::fields();
    std::vector<std::string> fields;
    fields.reserve(4 + context.size());
    fields.emplace_back("MESSAGE=");
    fields.back().append(msg.payload.data(), msg.payload.size());
    fields.emplace_back("PRIORITY=" + std::to_string(priority));
    fields.emplace_back("TID=" + std::to_string(msg.thread_id));
    fields.emplace_back("SYSLOG_IDENTIFIER=" + identity);
    for (const auto& entry : context) {
        std::string field = fieldName(entry.first);
        // A key with no usable character is left out rather than making the whole entry fail.
        if (field.empty())
            continue;
        field.reserve(field.size() + 1 + entry.second.size());
        field.push_back('=');
        field.append(entry.second);
        fields.push_back(std::move(field));
    }

    // Each iovec points into a string in fields, so those strings must not change until sendv
    // returns.
    std::vector<struct iovec> vectors(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        vectors[i].iov_base = const_cast<char*>(fields[i].data());
        vectors[i].iov_len = fields[i].size();
    }
    const int result = sendv(vectors.data(), static_cast<int>(vectors.size()));
    // The journal reports failures as a negative errno value; errno itself is not set.
    if (result != 0)
        throw spdlog::spdlog_ex("Failed writing to systemd", result < 0 ? -result : result);
}

}  // namespace journal
}  // namespace sinks
}  // namespace Log
