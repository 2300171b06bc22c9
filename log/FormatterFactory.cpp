#include "FormatterFactory.h"

#include "formatters/crv_formatter.h"
#include "formatters/pattern_formatters.h"

namespace Log {
namespace formatters {

namespace {

std::unique_ptr<spdlog::formatter> buildCrv(const Configuration& c) { return std::make_unique<crv_formatter>(c.appName); }
std::unique_ptr<spdlog::formatter> buildSpdlog(const Configuration&) { return makeSpdlogDefaultFormatter(); }
std::unique_ptr<spdlog::formatter> buildCustom1(const Configuration& c)
{
    return makeCustomPatternFormatter(c.customFormat1, c.hostname);
}
std::unique_ptr<spdlog::formatter> buildCustom2(const Configuration& c)
{
    return makeCustomPatternFormatter(c.customFormat2, c.hostname);
}

struct FormatterEntry {
    Format format;
    FormatterBuilder build;  // nullptr: not available in this build
};

// One row per format, in the order of Log::Format.
const FormatterEntry kFormatters[] = {
    {Format::CRV_Default, buildCrv},
    {Format::Spdlog, buildSpdlog},
    {Format::Syslog_RFC5424, nullptr},
    {Format::CEF, nullptr},
    {Format::JSON, nullptr},
    {Format::JSON_Pretty, nullptr},
    {Format::GELF, nullptr},
    {Format::GELF_Pretty, nullptr},
    {Format::LEEF, nullptr},
    {Format::LEEF_NoSysLog, nullptr},
    {Format::ECS, nullptr},
    {Format::ECS_Pretty, nullptr},
    {Format::LTSV, nullptr},
    {Format::Logfmt, nullptr},
    {Format::Custom1, buildCustom1},
    {Format::Custom2, buildCustom2},
};

}  // namespace

FormatterBuilder formatterBuilder(Format format)
{
    for (const auto& entry : kFormatters)
        if (entry.format == format)
            return entry.build;
    return nullptr;
}

bool isFormatAvailable(Format format) { return formatterBuilder(format) != nullptr; }

std::unique_ptr<spdlog::formatter> makeFormatter(Format format, const Configuration& configuration)
{
    const FormatterBuilder build = formatterBuilder(format);
    return build ? build(configuration) : nullptr;
}

}  // namespace formatters
}  // namespace Log
