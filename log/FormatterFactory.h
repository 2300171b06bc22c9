#pragma once
// Builds the formatter of a Log::Format. One table row per format, in FormatterFactory.cpp.

#include "Configuration.h"

#include <spdlog/formatter.h>

#include <memory>

namespace Log {
namespace formatters {

using FormatterBuilder = std::unique_ptr<spdlog::formatter> (*)(const Configuration&);

// The formatter of the format, built from what the configuration holds; CRV_Default for a
// value that names no format.
std::unique_ptr<spdlog::formatter> makeFormatter(Format format, const Configuration& configuration);

}  // namespace formatters
}  // namespace Log
