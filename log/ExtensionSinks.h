#pragma once
// Builders of the sinks that spdlog does not provide (journal, callback, Remna), one table row
// per sink type in ExtensionSinks.cpp. A builder may return nullptr after reporting a problem
// through logErr: the sink is then skipped.

#include "Configuration.h"

#include <spdlog/common.h>

namespace Log {
namespace sinks {

using SinkBuilder = spdlog::sink_ptr (*)(const Configuration&);

// nullptr when this build has no such sink.
SinkBuilder extensionSinkBuilder(SinkType type);

}  // namespace sinks
}  // namespace Log
