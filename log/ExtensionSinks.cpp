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
    auto sink = std::make_shared<callback_sink>(c.callback);
    sink->set_formatter(formatters::makeFormatter(c.callbackFormat, c));
    return sink;
}

// Failures of the viewer extension are silent: the sink is added and stays inert.
spdlog::sink_ptr buildRemna(const Configuration& c) { return std::make_shared<remna_sink>(c.appName); }

}  // namespace

spdlog::sink_ptr buildExtensionSink(SinkType type, const Configuration& configuration)
{
    switch (type) {
    case SinkType::SystemdJournal:
        return buildJournal(configuration);
    case SinkType::Callback:
        return buildCallback(configuration);
    case SinkType::Remna:
        return buildRemna(configuration);
    default:
        return nullptr;
    }
}

}  // namespace sinks
}  // namespace Log
