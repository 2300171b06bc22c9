#pragma once
// Builds the default logger from an XML file or a ready configuration. Never throws; problems
// are reported through Log::internal::logErr and the result is false.

#include "Configuration.h"

#include <string>

class TiXmlElement;

namespace Log {

// Reads the file (when the path is not empty), then applies the result.
bool configure(const std::string& xmlPath, const std::string& appName, const std::string& appVersion,
               const std::string& vendor);

// Reads the file into the configuration without applying it; false when the file was not read
// without complaint (the reasons go to Log::internal::logErr).
bool readConfiguration(const std::string& xmlPath, Configuration& configuration);

// Applies a ready configuration; the only way to obtain the callback sink.
bool configure(const Configuration& configuration);

// Updates the configuration from the "Logging" element; false when a value could not be taken.
// Throws on values that cannot be converted (e.g. a port that is not a number).
bool parseXmlConfig(const TiXmlElement* logging, Configuration& configuration);

namespace internal {

// Set by the load-time defaults and by every configuration that completes.
class Initializer {
public:
    Initializer();
    static bool m_isInitialized;
};

// True once the process has begun to destroy the logging library's state at exit.
bool hasShutDown() noexcept;

}  // namespace internal
}  // namespace Log
