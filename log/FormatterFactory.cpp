/*
 * Chooses and constructs the spdlog formatter for each Log::Format through a table of builder
 * functions. Most rows use the build template, which gives the formatter an Identity filled from
 * the configuration. The other rows take only what they need: the application name, a custom
 * pattern with the hostname, or nothing. makeFormatter searches the table and falls back to the
 * CRV formatter.
 */
#include "FormatterFactory.h"

#include "formatters/cef_formatter.h"
#include "formatters/crv_formatter.h"
#include "formatters/ecs_formatter.h"
#include "formatters/gelf_formatter.h"
#include "formatters/json_formatter.h"
#include "formatters/leef_formatter.h"
#include "formatters/logfmt_formatter.h"
#include "formatters/ltsv_formatter.h"
#include "formatters/pattern_formatters.h"
#include "formatters/syslog_formatter.h"

namespace Log {
namespace formatters {

namespace {

std::unique_ptr<spdlog::formatter> buildCrv(const Configuration& c) { return std::make_unique<crv_formatter>(c.appName); }
std::unique_ptr<spdlog::formatter> buildSpdlog(const Configuration&) { return makeSpdlogDefaultFormatter(); }
std::unique_ptr<spdlog::formatter> buildCustom1(const Configuration& c)
{
    // Custom1 and Custom2 differ only in which pattern string they pass.
    return makeCustomPatternFormatter(c.customFormat1, c.hostname);
}
std::unique_ptr<spdlog::formatter> buildCustom2(const Configuration& c)
{
    return makeCustomPatternFormatter(c.customFormat2, c.hostname);
}

// Only these five configuration fields reach the formatters built through build<F>.
Identity identityOf(const Configuration& c)
{
    Identity identity;
    identity.hostname = c.hostname;
    identity.vendor = c.vendor;
    identity.appName = c.appName;
    identity.appVersion = c.appVersion;
    identity.syslogFacility = c.syslogFacility;
    return identity;
}

// The formatters that print the program's identity.
template <typename F>
std::unique_ptr<spdlog::formatter> build(const Configuration& c)
{
    return std::make_unique<F>(identityOf(c));
}

struct FormatterEntry {
    Format format;
    FormatterBuilder build;
};

// One row per format, in the order of Log::Format.
const FormatterEntry kFormatters[] = {
    {Format::CRV_Default, buildCrv},
    {Format::Spdlog, buildSpdlog},
    {Format::Syslog_RFC5424, build<syslog_formatter>},
    {Format::CEF, build<cef_formatter>},
    {Format::JSON, build<json_formatter<false>>},
    {Format::JSON_Pretty, build<json_formatter<true>>},
    {Format::GELF, build<gelf_formatter<false>>},
    {Format::GELF_Pretty, build<gelf_formatter<true>>},
    {Format::LEEF, build<leef_formatter<true>>},
    {Format::LEEF_NoSysLog, build<leef_formatter<false>>},
    {Format::ECS, build<ecs_formatter<false>>},
    {Format::ECS_Pretty, build<ecs_formatter<true>>},
    {Format::LTSV, build<ltsv_formatter>},
    {Format::Logfmt, build<logfmt_formatter>},
    {Format::Custom1, buildCustom1},
    {Format::Custom2, buildCustom2},
};

}  // namespace

std::unique_ptr<spdlog::formatter> makeFormatter(Format format, const Configuration& configuration)
{
    // The lookup compares each row's format field, so it does not depend on row position. A value
    // with no row falls through to the default below.
    for (const auto& entry : kFormatters)
        if (entry.format == format)
            return entry.build(configuration);
    // Not a Log::Format value (a cast in the calling code): the default format.
    return std::make_unique<crv_formatter>(configuration.appName);
}

}  // namespace formatters
}  // namespace Log
