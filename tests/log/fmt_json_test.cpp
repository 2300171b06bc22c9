// JSON, GELF and ECS records: golden lines in both forms, and every record read back by a
// strict JSON parser with its members in order.

#include "fmt_json_parser.h"
#include "fmt_test_support.h"

#include "log/formatters/ecs_formatter.h"
#include "log/formatters/gelf_formatter.h"
#include "log/formatters/json_escape.h"
#include "log/formatters/json_formatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace fmttest;
using jsontest::Parser;
using jsontest::Value;
using Log::formatters::Identity;
using spdlog::level::level_enum;

namespace {

// The four identity values appear verbatim in the golden lines below.
Identity identity()
{
    Identity id;
    id.hostname = "host1";
    id.vendor = "CRV";
    id.appName = "KstNUC";
    id.appVersion = "1.0.1";
    return id;
}

// context stays alive until format returns, so its fields are in place while the record is
// formatted. The time defaults to recordTime() and can be moved for a single case.
std::string formatWith(spdlog::formatter& formatter, level_enum level, const char* text,
                       std::initializer_list<std::pair<const char*, const char*>> fields,
                       Clock::time_point time = recordTime())
{
    Context context(fields);
    auto msg = record(level, text);
    msg.time = time;
    return format(formatter, msg);
}

class JsonFormats : public ::testing::Test {
protected:
    FixedClock clock;
};

}  // namespace

TEST_F(JsonFormats, JsonGolden)
{
    // Compact form: members are separated by a comma and a space, the fixed members come first and
    // the record's fields follow. Timestamp is seconds with three decimals, so recordTime() gives
    // .500.
    Log::formatters::json_formatter<false> compact(identity());
    EXPECT_EQ(formatWith(compact, level_enum::info, "done", {{"Component", "Export"}, {"Function", "Write"}}),
              withPid("{ \"Timestamp\": 1709296496.500, \"LogLevel\": \"Info\", \"SyslogLevel\": 6, \"Message\": \"done\", "
                      "\"App\": \"KstNUC\", \"AppVersion\": \"1.0.1\", \"Host\": \"host1\", \"PID\": {pid}, \"TID\": 4242, "
                      "\"Component\": \"Export\", \"Function\": \"Write\"}\n"));

    Log::formatters::json_formatter<true> indented(identity());
    // The indented form puts each member on its own line after a tab and closes on a line of its
    // own. Moving the time back 500 ms turns the milliseconds to .000, and the quote and line feed
    // in the text come out escaped.
    EXPECT_EQ(formatWith(indented, level_enum::critical, "a\"b\nc", {}, recordTime() - std::chrono::milliseconds(500)),
              withPid("{ \n\t\"Timestamp\": 1709296496.000, \n\t\"LogLevel\": \"Fatal\", \n\t\"SyslogLevel\": 1, "
                      "\n\t\"Message\": \"a\\\"b\\nc\", \n\t\"App\": \"KstNUC\", \n\t\"AppVersion\": \"1.0.1\", "
                      "\n\t\"Host\": \"host1\", \n\t\"PID\": {pid}, \n\t\"TID\": 4242\n}\n"));
}

TEST_F(JsonFormats, JsonLevelTable)
{
    // Trace and debug share syslog level 7. The level names are not spdlog's own, and critical
    // reads Fatal.
    const std::tuple<level_enum, const char*, const char*> levels[] = {
        {level_enum::trace, "Trace", "7"}, {level_enum::debug, "Debug", "7"}, {level_enum::info, "Info", "6"},
        {level_enum::warn, "Warning", "4"}, {level_enum::err, "Error", "3"},  {level_enum::critical, "Fatal", "1"}};
    Log::formatters::json_formatter<false> formatter(identity());
    for (const auto& l : levels) {
        const Value v = Parser::parse(formatWith(formatter, std::get<0>(l), "x", {}));
        EXPECT_EQ(v["LogLevel"].text, std::get<1>(l));
        EXPECT_EQ(v["SyslogLevel"].text, std::get<2>(l));
        auto msg = record(std::get<0>(l), "x");
        // For JSON the coloured span is just the level name.
        EXPECT_EQ(colored(formatter, msg), std::get<1>(l));
    }
}

TEST_F(JsonFormats, GelfGolden)
{
    Log::formatters::gelf_formatter<false> compact(identity());
    // GELF opens with version, host, short_message, timestamp and level. Then come the
    // underscore-prefixed app, version, pid and tid, and then each field, the component included,
    // with an underscore in front.
    EXPECT_EQ(formatWith(compact, level_enum::info, "done", {{"Component", "Export"}, {"Function", "Write"}}),
              withPid("{ \"version\": \"1.1\", \"host\": \"host1\", \"short_message\": \"done\", \"timestamp\": 1709296496.500, "
                      "\"level\": 6, \"_app\": \"KstNUC\", \"_app_version\": \"1.0.1\", \"_pid\": {pid}, \"_tid\": 4242, "
                      "\"_Component\": \"Export\", \"_Function\": \"Write\"}\n"));

    Log::formatters::gelf_formatter<true> indented(identity());
    EXPECT_EQ(formatWith(indented, level_enum::err, "e", {{"k", "v"}}),
              withPid("{ \n\t\"version\": \"1.1\", \n\t\"host\": \"host1\", \n\t\"short_message\": \"e\", "
                      "\n\t\"timestamp\": 1709296496.500, \n\t\"level\": 3, \n\t\"_app\": \"KstNUC\", "
                      "\n\t\"_app_version\": \"1.0.1\", \n\t\"_pid\": {pid}, \n\t\"_tid\": 4242, \n\t\"_k\": \"v\"\n}\n"));

    auto msg = record(level_enum::warn, "x");
    // For GELF the coloured span is the whole level member.
    EXPECT_EQ(colored(compact, msg), "\"level\": 4");
}

TEST_F(JsonFormats, EcsGolden)
{
    Log::formatters::ecs_formatter<false> compact(identity());
    // ECS stamps UTC time with nine fractional digits and a Z. Component is not a label; it goes
    // into event.dataset after the app name. An error record adds error.message with the text,
    // event.type error and outcome failure.
    EXPECT_EQ(formatWith(compact, level_enum::err, "failed", {{"Component", "Export"}, {"Function", "Write"}}),
              withPid("{ \"@timestamp\": \"2024-03-01T12:34:57.123456789Z\", \"event.severity\": 4, \"log.level\": \"error\", "
                      "\"message\": \"failed\", \"labels\": { \"Function\": \"Write\"}, \"process.pid\": {pid}, "
                      "\"process.thread.id\": 4242, \"host.hostname\": \"host1\", \"error.message\": \"failed\", "
                      "\"event.module\": \"KstNUC\", \"event.dataset\": \"KstNUC.Export\", \"event.kind\": \"event\", "
                      "\"event.category\": [\"host\", \"library\"], \"event.type\": \"error\", \"event.outcome\": \"failure\", "
                      "\"ecs.version\": \"8.17\"}\n"));

    Log::formatters::ecs_formatter<true> indented(identity());
    // Unlike the JSON and GELF pretty forms, indented ECS puts a comma, a newline and a tab
    // between members, inside labels too. With no Component field there is no event.dataset.
    EXPECT_EQ(formatWith(indented, level_enum::info, "ok", {{"a", "1"}, {"b", "2"}}),
              withPid("{\n\t\"@timestamp\": \"2024-03-01T12:34:57.123456789Z\",\n\t\"event.severity\": 2,\n\t\"log.level\": \"info\","
                      "\n\t\"message\": \"ok\",\n\t\"labels\": {\n\t\"a\": \"1\",\n\t\"b\": \"2\"},\n\t\"process.pid\": {pid},"
                      "\n\t\"process.thread.id\": 4242,\n\t\"host.hostname\": \"host1\",\n\t\"event.module\": \"KstNUC\","
                      "\n\t\"event.kind\": \"event\",\n\t\"event.category\": [\"host\", \"library\"],\n\t\"event.type\": \"info\","
                      "\n\t\"event.outcome\": \"success\",\n\t\"ecs.version\": \"8.17\"\n}\n"));
}

TEST_F(JsonFormats, EcsMembersByLevelAndContext)
{
    const std::tuple<level_enum, const char*, bool> levels[] = {
        {level_enum::trace, "trace", false}, {level_enum::debug, "debug", false}, {level_enum::info, "info", false},
        {level_enum::warn, "warning", false}, {level_enum::err, "error", true},   {level_enum::critical, "critical", true}};
    Log::formatters::ecs_formatter<false> formatter(identity());
    // event.severity counts up from 0 for trace to 5 for critical, in the order of the table.
    int severity = 0;
    for (const auto& l : levels) {
        const Value v = Parser::parse(formatWith(formatter, std::get<0>(l), "m", {{"Component", "Export"}}));
        EXPECT_EQ(v["event.severity"].text, std::to_string(severity++));
        EXPECT_EQ(v["log.level"].text, std::get<1>(l));
        EXPECT_EQ(v.has("error.message"), std::get<2>(l));
        EXPECT_EQ(v["event.type"].text, std::get<2>(l) ? "error" : "info");
        EXPECT_EQ(v["event.outcome"].text, std::get<2>(l) ? "failure" : "success");
        EXPECT_FALSE(v.has("labels"));  // the component alone makes no labels
        EXPECT_EQ(v["event.dataset"].text, "KstNUC.Export");
        auto msg = record(std::get<0>(l), "x");
        // For ECS the coloured span is the log.level text.
        EXPECT_EQ(colored(formatter, msg), std::get<1>(l));
    }
    // Without a Component field, no event.dataset is written.
    EXPECT_FALSE(Parser::parse(formatWith(formatter, level_enum::info, "m", {})).has("event.dataset"));
}

TEST(JsonEscape, Table)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"q\"b\\", "q\\\"b\\\\"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"/\x7f\xc3\xa9", "/\x7f\xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::formatters::escapeJsonStr(c.first), c.second);
}

namespace {
// The order here, JSON then GELF then ECS with compact before indented for each, is what names[],
// expected[] and the index ranges below depend on.
std::vector<std::unique_ptr<spdlog::formatter>> allJsonFormatters(const Identity& id)
{
    std::vector<std::unique_ptr<spdlog::formatter>> all;
    all.push_back(std::make_unique<Log::formatters::json_formatter<false>>(id));
    all.push_back(std::make_unique<Log::formatters::json_formatter<true>>(id));
    all.push_back(std::make_unique<Log::formatters::gelf_formatter<false>>(id));
    all.push_back(std::make_unique<Log::formatters::gelf_formatter<true>>(id));
    all.push_back(std::make_unique<Log::formatters::ecs_formatter<false>>(id));
    all.push_back(std::make_unique<Log::formatters::ecs_formatter<true>>(id));
    return all;
}
}  // namespace

// Whatever the texts hold, every record parses and gives the texts back unchanged.
TEST_F(JsonFormats, HostileTextsStayValidJson)
{
    // Holds every control byte from 1 to 0x1f; the strict parser rejects any that reach a string
    // unescaped.
    std::string controls;
    for (char c = 1; c < 0x20; ++c)
        controls.push_back(c);
    const std::string text = "line\nquote\" back\\ " + controls;
    const std::string key = "k\"\\\t" + controls;
    const std::string value = "v\x01\"\\\n";

    Identity id = identity();
    // The identity values are hostile too, because every record writes them.
    id.hostname = "h\"o\x02st";
    id.appName = "a\\pp\n";
    id.appVersion = "1\t0";
    const char* const names[] = {"JSON", "JSON_Pretty", "GELF", "GELF_Pretty", "ECS", "ECS_Pretty"};
    auto formatters = allJsonFormatters(id);
    for (size_t i = 0; i < formatters.size(); ++i) {
        SCOPED_TRACE(names[i]);
        Context context({{"Component", "Ex\"port\x03"}, {key.c_str(), value.c_str()}});
        const std::string line = format(*formatters[i], record(level_enum::err, text));
        // The record ends in its line feed. The parse can only succeed if every line feed inside a
        // string was escaped.
        ASSERT_EQ(line.back(), '\n');
        Value v;
        ASSERT_NO_THROW(v = Parser::parse(line)) << line;
        ASSERT_EQ(v.kind, Value::Object);
        // Indices 0-1 are JSON, 2-3 GELF and 4-5 ECS; after parsing, every text must match its
        // input byte for byte.
        if (i < 2) {
            EXPECT_EQ(v["Message"].text, text);
            EXPECT_EQ(v["Host"].text, id.hostname);
            EXPECT_EQ(v["App"].text, id.appName);
            EXPECT_EQ(v["AppVersion"].text, id.appVersion);
            EXPECT_EQ(v[key].text, value);
            EXPECT_EQ(v["Component"].text, "Ex\"port\x03");
        } else if (i < 4) {
            EXPECT_EQ(v["short_message"].text, text);
            EXPECT_EQ(v["host"].text, id.hostname);
            EXPECT_EQ(v["_app_version"].text, id.appVersion);
            // GELF renames keys, so the expected member name is computed the same way.
            EXPECT_EQ(v[Log::formatters::gelfFieldName(key)].text, value);
        } else {
            EXPECT_EQ(v["message"].text, text);
            EXPECT_EQ(v["error.message"].text, text);
            EXPECT_EQ(v["host.hostname"].text, id.hostname);
            EXPECT_EQ(v["labels"][key].text, value);
            // event.dataset joins the raw app name and the component with a dot, and parsing
            // undoes the escaping.
            EXPECT_EQ(v["event.dataset"].text, id.appName + ".Ex\"port\x03");
        }
    }
}

TEST_F(JsonFormats, MemberOrderIsTheSameInBothForms)
{
    // In JSON and GELF the Component field sits with the other fields after the fixed members. ECS
    // puts a in labels and uses the component only for event.dataset.
    const std::vector<std::string> json = {"Timestamp", "LogLevel", "SyslogLevel", "Message", "App", "AppVersion",
                                           "Host",      "PID",      "TID",         "Component", "a"};
    const std::vector<std::string> gelf = {"version", "host", "short_message", "timestamp", "level", "_app",
                                           "_app_version", "_pid", "_tid", "_Component", "_a"};
    const std::vector<std::string> ecs = {"@timestamp", "event.severity", "log.level", "message", "labels",
                                          "process.pid", "process.thread.id", "host.hostname", "event.module",
                                          "event.dataset", "event.kind", "event.category", "event.type",
                                          "event.outcome", "ecs.version"};
    const std::vector<std::string>* expected[] = {&json, &json, &gelf, &gelf, &ecs, &ecs};
    auto formatters = allJsonFormatters(identity());
    for (size_t i = 0; i < formatters.size(); ++i) {
        Context context({{"Component", "Export"}, {"a", "1"}});
        const Value v = Parser::parse(format(*formatters[i], record(level_enum::info, "x")));
        EXPECT_EQ(v.keys(), *expected[i]) << i;
        // A clone must write the same members in the same order.
        EXPECT_EQ(Parser::parse(format(*formatters[i]->clone(), record(level_enum::info, "x"))).keys(), *expected[i]);
    }
}

namespace {
// Sorting puts equal keys side by side, so adjacent_find finds any duplicate.
void expectUniqueKeys(const Value& v, const std::string& line)
{
    std::vector<std::string> keys = v.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << line;
}
}  // namespace

// A field named like a fixed member keeps its value under a free name; the fixed member stays.
TEST_F(JsonFormats, FieldsNamedLikeFixedMembersGetAFreeName)
{
    // In JSON a field that clashes with a fixed member gets a trailing underscore, and more are
    // added until the name clashes with neither a fixed member nor another field. PID would become
    // PID_, which the record already has, so it gets PID__.
    Log::formatters::json_formatter<false> json(identity());
    {
        Context context({{"Message", "mine"}, {"PID", "1"}, {"PID_", "2"}, {"Host", "h"}});
        const std::string line = format(json, record(level_enum::info, "text"));
        const Value v = Parser::parse(line);
        expectUniqueKeys(v, line);
        EXPECT_EQ(v["Message"].text, "text");
        EXPECT_EQ(v["Message_"].text, "mine");
        EXPECT_EQ(v["PID__"].text, "1");  // "PID_" is the record's own field
        EXPECT_EQ(v["PID_"].text, "2");
        EXPECT_EQ(v["Host"].text, "host1");
        EXPECT_EQ(v["Host_"].text, "h");
    }

    Log::formatters::gelf_formatter<false> gelf(identity());
    {
        // GELF first makes names GELF-safe, then adds trailing underscores on a clash. app meets
        // the fixed _app and becomes _app_, which pushes app_ to _app__. a b and a_b both come out
        // as _a_b, and a_b gets _a_b_. _id is never used for a field, so id becomes _id_.
        Context context({{"app", "mine"}, {"id", "7"}, {"a b", "1"}, {"a_b", "2"}, {"t\"x", "3"}, {"app_", "4"}});
        const std::string line = format(gelf, record(level_enum::info, "text"));
        const Value v = Parser::parse(line);
        expectUniqueKeys(v, line);
        EXPECT_EQ(v["_app"].text, "KstNUC");
        EXPECT_EQ(v["_app_"].text, "mine");
        EXPECT_EQ(v["_app__"].text, "4");
        EXPECT_FALSE(v.has("_id"));
        EXPECT_EQ(v["_id_"].text, "7");
        EXPECT_EQ(v["_a_b"].text, "1");
        EXPECT_EQ(v["_a_b_"].text, "2");
        EXPECT_EQ(v["_t_x"].text, "3");
    }

    // ECS keeps the record's fields inside "labels", apart from its fixed members.
    Log::formatters::ecs_formatter<false> ecs(identity());
    {
        // ECS keeps the fields inside labels, so message and labels keep their names without
        // clashing.
        Context context({{"message", "mine"}, {"labels", "x"}});
        const std::string line = format(ecs, record(level_enum::info, "text"));
        const Value v = Parser::parse(line);
        expectUniqueKeys(v, line);
        EXPECT_EQ(v["message"].text, "text");
        EXPECT_EQ(v["labels"]["message"].text, "mine");
        EXPECT_EQ(v["labels"]["labels"].text, "x");
    }
}

TEST(GelfFieldName, KeepsOnlyTheCharactersGelfAllows)
{
    // The prefix is an underscore. Letters, digits, dot, dash and underscore stay, and every other
    // byte becomes an underscore, so a two-byte character gives two underscores and an empty name
    // gives only the prefix.
    const std::pair<std::string, std::string> cases[] = {
        {"Function", "_Function"}, {"a.b-c_9", "_a.b-c_9"}, {"x y", "_x_y"}, {"\xC3\xA9", "___"}, {"", "_"}};
    for (const auto& c : cases)
        EXPECT_EQ(Log::formatters::gelfFieldName(c.first), c.second) << c.first;
}

TEST_F(JsonFormats, GelfShortMessageIsNeverEmpty)
{
    Log::formatters::gelf_formatter<false> gelf(identity());
    // An empty text is sent as a dash, so the short_message member always has text.
    EXPECT_EQ(Parser::parse(format(gelf, record(level_enum::info, "")))["short_message"].text, "-");
}
