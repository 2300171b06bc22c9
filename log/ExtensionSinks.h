#pragma once
// The sinks that spdlog does not provide (journal, callback, Remna).

#include "Configuration.h"

#include <spdlog/common.h>

namespace Log {
namespace sinks {

// Builds the journal, callback or Remna sink of the configuration; nullptr when it could not
// be built (reported through logErr) or for any other type.
spdlog::sink_ptr buildExtensionSink(SinkType type, const Configuration& configuration);

}  // namespace sinks
}  // namespace Log
