#pragma once
// Builds the formatter of a Log::Format. One table row per format, in FormatterFactory.cpp.

#include "Configuration.h"

#include <spdlog/formatter.h>

#include <memory>

namespace Log {
namespace formatters {

using FormatterBuilder = std::unique_ptr<spdlog::formatter> (*)(const Configuration&);

// The format's builder; nullptr when this build has no formatter for it.
FormatterBuilder formatterBuilder(Format format);
bool isFormatAvailable(Format format);
// nullptr when the format is not available.
std::unique_ptr<spdlog::formatter> makeFormatter(Format format, const Configuration& configuration);

}  // namespace formatters
}  // namespace Log
