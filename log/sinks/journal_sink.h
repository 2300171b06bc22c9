#pragma once
// Structured systemd journal entries: one journal field per record field. The journal's send
// function is looked up at run time so the library runs where libsystemd is missing.

#include "../formatters/formatter_levels.h"

#include <spdlog/common.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

struct iovec;

namespace Log {
namespace sinks {

class systemd_load_ex : public spdlog::spdlog_ex {
public:
    explicit systemd_load_ex(const std::string& message) : spdlog::spdlog_ex(message) {}
};

namespace journal {

using sendv_t = int (*)(const struct iovec*, int);

// Opens the first library of `names` that loads and looks up "sd_journal_sendv" in it; throws
// systemd_load_ex. The library stays open when the lookup succeeds.
sendv_t openSendFunction(const std::vector<const char*>& names);

// The process-wide send function, loaded once successfully ("libsystemd.so.0", else
// "libsystemd.so"); a failed attempt throws and may be retried by the next sink.
sendv_t loadSendFunction();

// The journal field name of a record field: upper case, with every byte the journal does not
// accept as '_', leading digits and underscores dropped, at most 64 bytes; empty when nothing
// is left (the field is then not sent).
std::string fieldName(const std::string& key);

// Builds the entry's fields and sends them in one call; throws spdlog_ex on a failed write.
void send(sendv_t sendv, const spdlog::details::log_msg& msg, int priority, const std::string& identity);

}  // namespace journal

template <typename Mutex>
class systemd_sink_structured : public spdlog::sinks::base_sink<Mutex> {
public:
    explicit systemd_sink_structured(std::string ident) : m_ident(std::move(ident))
    {
        load_systemd_library();
        if (!s_sd_journal_sendv)
            throw systemd_load_ex("Failed to load systemd library");
    }

    static void load_systemd_library() { s_sd_journal_sendv = journal::loadSendFunction(); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        const int priority = m_levels[formatters::levels::index(msg.level)];
        if (m_ident.empty())
            journal::send(s_sd_journal_sendv, msg, priority, std::string(msg.logger_name.data(), msg.logger_name.size()));
        else
            journal::send(s_sd_journal_sendv, msg, priority, m_ident);
    }
    void flush_() override {}

private:
    std::string m_ident;
    // Journal priorities of Trace, Debug, Info, Warning, Error, Fatal, off.
    std::array<int, 7> m_levels{{7, 7, 6, 4, 3, 2, 6}};

    static inline journal::sendv_t s_sd_journal_sendv = nullptr;
};

using systemd_sink_structured_mt = systemd_sink_structured<std::mutex>;

}  // namespace sinks
}  // namespace Log
