#include "ExtensionSinks.h"

#include "FormatterFactory.h"
#include "LogError.h"
#include "sinks/callback_sink.h"
#include "sinks/journal_sink.h"
#include "sinks/remna_sink.h"

namespace Log {
namespace sinks {

namespace {

// A journal that cannot be loaded costs only this sink.
spdlog::sink_ptr buildJournal(const Configuration& c)
{
    try {
        return std::make_shared<systemd_sink_structured_mt>(c.appName);
    } catch (const systemd_load_ex& e) {
        internal::logErr("Error during SystemdJournal sink configuration: ", e.what());
        return nullptr;
    }
}

spdlog::sink_ptr buildCallback(const Configuration& c)
{
    auto formatter = formatters::makeFormatter(c.callbackFormat, c);
    if (!formatter) {
        internal::logErr("Log format not available in this build: ", formatName(c.callbackFormat));
        return nullptr;
    }
    auto sink = std::make_shared<callback_sink>(c.callback);
    sink->set_formatter(std::move(formatter));
    return sink;
}

// Failures of the viewer extension are silent: the sink is added and stays inert.
spdlog::sink_ptr buildRemna(const Configuration& c) { return std::make_shared<remna_sink>(c.appName); }

struct SinkEntry {
    SinkType type;
    SinkBuilder build;  // nullptr: not available in this build
};

const SinkEntry kExtensionSinks[] = {
    {SinkType::SystemdJournal, buildJournal},
    {SinkType::Callback, buildCallback},
    {SinkType::Remna, buildRemna},
};

}  // namespace

SinkBuilder extensionSinkBuilder(SinkType type)
{
    for (const auto& entry : kExtensionSinks)
        if (entry.type == type)
            return entry.build;
    return nullptr;
}

}  // namespace sinks
}  // namespace Log
