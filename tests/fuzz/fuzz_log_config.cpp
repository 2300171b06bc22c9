// The logging configuration file, followed by a record in every format. The input is the XML
// file up to the first NUL byte; what follows becomes the text and a field value of the
// records, so the formatters see hostile content too. Sinks that reach outside the process
// (files, terminal, syslog, network) are replaced by the callback sink: the configured formats,
// custom patterns and names stay as read.

#include "fuzz_support.h"
#include "log/Configure.h"
#include "log/LogError.h"
#include "log/Message.h"
#include "log/SinkType.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::g_errorCallback = [](const char*) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    const uint8_t* split = size > 0 ? std::find(data, end, uint8_t{0}) : end;
    const std::string path = fuzz::writeInput("KstNUC.xml", data, static_cast<size_t>(split - data));
    const std::string tail(split == end ? end : split + 1, end);

    Log::Configuration configuration;
    configuration.appName = "KstNUC";
    configuration.appVersion = "1.0.1";
    configuration.hostname = "fuzzhost";
    Log::readConfiguration(path, configuration);

    size_t consumed = 0;
    configuration.sinks = static_cast<std::uint32_t>(Log::SinkType::Callback);
    configuration.callback = [&consumed](const char* line) { consumed += std::strlen(line); };
    for (int format = 0; format <= static_cast<int>(Log::Format::Custom2); ++format) {
        configuration.callbackFormat = static_cast<Log::Format>(format);
        if (!Log::configure(configuration))
            continue;
        Log::Message("Fuzz", Log::Level::Error)("Key", tail)(tail, 7)("Message", "fixed")(tail);
    }
    return 0;
}
