/*
 * Connects to the Remna viewer extension in the constructor, turns each record into a
 * NUL-terminated line in a per-thread buffer, hands that line to the extension, and disconnects in
 * the destructor. A hold is taken on the extension only after a connect returns a handle, and it
 * is released only after a disconnect returns nonzero. Each extension call sits inside a
 * catch-all, so an exception leaves the sink inert or drops the record instead of reaching the
 * logger.
 */
#include "remna_sink.h"

#include "sink_buffer.h"

#include "../formatters/formatter_levels.h"
#include "../formatters/remna_formatter.h"
#include "../remna/RemnaExtRawUser.h"

namespace Log {
namespace sinks {

using Draxen::Internal::RemnaExtRaw;
using Draxen::Internal::RemnaExtRawUser;

namespace {
// Viewer verbosity of Trace, Debug, Info, Warning, Error, Fatal, off.
constexpr int32_t kVerbosity[7] = {7, 6, 5, 3, 2, 1, 1};
constexpr int32_t kStringKind = 240;
}  // namespace

remna_sink::remna_sink(const std::string& appName)
{
    try {
        RemnaExtRawUser user(true);
        if (RemnaExtRaw* ext = RemnaExtRawUser::remnaExt.load()) {
            m_handle = ext->DraxenRemnaConnect(kClientId);
            if (m_handle)
                RemnaExtRawUser::addHold();
        }
    } catch (...) {
        // Any exception from loading or connecting leaves the handle null, so connected() is false
        // and sink_it_ returns at once.
        m_handle = nullptr;
    }
    // The formatter is installed even when the connect failed.
    set_formatter_(std::make_unique<formatters::remna_formatter>(appName));
}

remna_sink::~remna_sink()
{
    if (!m_handle || !RemnaExtRawUser::remnaExt.load())
        return;
    try {
        RemnaExtRawUser user(true);
        RemnaExtRaw* ext = RemnaExtRawUser::remnaExt.load();
        if (ext && ext->DraxenRemnaDisconnect(m_handle) != 0)
            RemnaExtRawUser::releaseHold();
    } catch (...) {
    }
}

void remna_sink::sink_it_(const spdlog::details::log_msg& msg)
{
    if (!m_handle || !RemnaExtRawUser::remnaExt.load())
        return;  // inert: nothing to format for
    try {
        // The buffer belongs to this thread and this sink kind; clearing it drops the previous
        // record's line.
        spdlog::memory_buf_t& buffer = threadBuffer<remna_sink>();
        buffer.clear();
        formatter_->format(msg, buffer);
        terminateForHook(buffer);
        RemnaExtRawUser user(false);
        if (RemnaExtRaw* ext = user.get()) {
            // The level index picks the verbosity from kVerbosity, so a Warning record is sent
            // with verbosity 3.
            ext->DraxenRemnaString(m_handle, kVerbosity[formatters::levels::index(msg.level)], kStringKind,
                                   buffer.data());
        }
    } catch (...) {
    }
}

}  // namespace sinks
}  // namespace Log
