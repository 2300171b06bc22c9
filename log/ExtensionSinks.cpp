#include "ExtensionSinks.h"

namespace Log {
namespace sinks {

namespace {

struct SinkEntry {
    SinkType type;
    SinkBuilder build;  // nullptr: not available in this build
};

const SinkEntry kExtensionSinks[] = {
    {SinkType::SystemdJournal, nullptr},
    {SinkType::Callback, nullptr},
    {SinkType::Remna, nullptr},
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
