// A shared module built like libKstNUC: the logging library linked in, nothing exported but
// this entry point.

#include "log/Log.h"

extern "C" __attribute__((visibility("default"))) int kstlogTestConfigureAndLog(const char* filePath)
{
    Log::Configuration configuration;
    configuration.appName = "KstNUC";
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::File);
    configuration.filePath = filePath;
    configuration.level = Log::Level::Info;
    const bool configured = Log::configure(configuration);
    Log::Message("Module", Log::Level::Warning)("from the module");
    Log::configure(Log::Configuration{});  // releases the file sink, so the line reaches the file
    return configured ? 1 : 0;
}

// Configures a file sink and keeps it until the process ends.
extern "C" __attribute__((visibility("default"))) void kstlogTestConfigureFile(const char* filePath)
{
    Log::Configuration configuration;
    configuration.appName = "KstNUC";
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::File);
    configuration.filePath = filePath;
    Log::configure(configuration);
}

extern "C" __attribute__((visibility("default"))) void kstlogTestSend(const char* text)
{
    Log::Message("Module", Log::Level::Error)("Key", "value")(text);
}
