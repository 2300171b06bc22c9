/*
 * Builds spdlog pattern formatters with this library's custom flags registered before the pattern
 * is set, since set_pattern resolves each flag letter against the flags known at that moment. The
 * custom-pattern formatter gets every flag. The default one gets only the context-aware '&' and
 * '+', and the system-log one gets only '*'.
 */
#include "pattern_formatters.h"

#include "full_flag.h"
#include "hostname_flag.h"
#include "mdc_csv_flag.h"
#include "mdc_flag.h"
#include "numerical_log_level_flag.h"

namespace Log {
namespace formatters {

namespace {
// '&' and '+' as newer spdlog releases print them, so patterns written for those keep working.
void addContextFlags(spdlog::pattern_formatter& formatter)
{
    formatter.add_flag<mdc_flag>('&');
    formatter.add_flag<full_flag>('+');
}
}  // namespace

std::unique_ptr<spdlog::pattern_formatter> makeCustomPatternFormatter(const std::string& pattern,
                                                                      const std::string& hostname)
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<numerical_log_level_flag>('N');
    formatter->add_flag<hostname_flag>('/', hostname);
    formatter->add_flag<mdc_csv_flag>('*');
    addContextFlags(*formatter);
    formatter->set_pattern(pattern);
    return formatter;
}

std::unique_ptr<spdlog::pattern_formatter> makeSpdlogDefaultFormatter()
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    addContextFlags(*formatter);
    // With '+' registered above, "%+" prints through full_flag instead of spdlog's built-in full
    // line.
    formatter->set_pattern("%+");
    return formatter;
}

std::unique_ptr<spdlog::pattern_formatter> makeSyslogSinkFormatter()
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<mdc_csv_flag>('*');
    formatter->set_pattern("[%l] %v PID: %P%*");
    return formatter;
}

}  // namespace formatters
}  // namespace Log
