// Golden lines of the syslog, CEF, LEEF, LTSV, logfmt and Remna formats, with their escaping.

#include "fmt_test_support.h"

#include "log/formatters/cef_formatter.h"
#include "log/formatters/leef_formatter.h"
#include "log/formatters/logfmt_formatter.h"
#include "log/formatters/ltsv_formatter.h"
#include "log/formatters/remna_formatter.h"
#include "log/formatters/syslog_formatter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

using namespace fmttest;
using Log::formatters::Identity;
using spdlog::level::level_enum;

namespace {

// Builds the identity every formatter under test starts from; the tests below change single fields
// of a copy, and the facility defaults to 1, which gives the PRI values 14 (info) and 11 (err) in
// the syslog lines.
Identity identity(uint32_t facility = 1)
{
    Identity id;
    id.hostname = "host1";
    id.vendor = "CRV";
    id.appName = "KstNUC";
    id.appVersion = "1.0.1";
    id.syslogFacility = facility;
    return id;
}

struct LineCase {
    level_enum level;
    std::vector<std::pair<const char*, const char*>> context;
    const char* text;
    const char* expected;  // "{pid}" stands for the process id
};

// Runs one case on a fresh thread context: the fields are put on the calling thread just before
// formatting and cleared both before and after, so no field from an earlier case or test can show
// up in this line or the next.
std::string formatCase(spdlog::formatter& formatter, const LineCase& c)
{
    Log::internal::ThreadContext::clear();
    for (const auto& field : c.context)
        Log::internal::ThreadContext::put(field.first, field.second);
    // The record carries the fixed record time and thread id 4242, while formats that stamp the
    // current time use the fixed "now" from the fixture's clock.
    const std::string line = format(formatter, record(c.level, c.text));
    Log::internal::ThreadContext::clear();
    return line;
}

class LineFormats : public ::testing::Test {
protected:
    // Half an hour off a whole-hour zone, so a local time where UTC belongs (or the reverse) shows.
    void SetUp() override
    {
        // POSIX TZ strings count west of UTC as positive, so "-5:30" means UTC+05:30; 12:34:57 UTC
        // then reads 18:04:57 locally, as the CEF and LTSV lines expect.
        setenv("TZ", "<+0530>-5:30", 1);
        // tzset makes the C library reread TZ; without it the new zone would not reach localtime.
        tzset();
    }
    // Constructed with each test object and destroyed with it, so every test in this fixture
    // formats with the fixed "now" and later tests get the real clock back.
    FixedClock clock;
};

}  // namespace

TEST_F(LineFormats, SyslogRfc5424)
{
    // PRI is facility times 8 plus severity: info 1*8+6=14, err 8+3=11, critical 8+1=9, warn
    // 8+4=12, and trace and debug both 15. Component becomes the message id ("-" when absent) and
    // is not repeated as a parameter; quote, backslash and ']' in values get a backslash, line
    // breaks become \r and \n, unusable characters in ids and names become '_', both are cut to 32
    // bytes, and a field with an empty name is dropped.
    const LineCase cases[] = {
        {level_enum::info, {{"Component", "Export"}, {"Function", "Write"}}, "Export done",
         "<14>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} Export [KstNUC@4294967295 Function=\"Write\"] Export done\n"},
        {level_enum::err, {}, "no fields",
         "<11>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} - [KstNUC@4294967295] no fields\n"},
        {level_enum::critical, {{"a", "q\"b\\s]e"}, {"b", ""}}, "fatal",
         "<9>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} - [KstNUC@4294967295 a=\"q\\\"b\\\\s\\]e\" b=\"\"] fatal\n"},
        {level_enum::trace, {}, "t", "<15>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} - [KstNUC@4294967295] t\n"},
        {level_enum::debug, {}, "d", "<15>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} - [KstNUC@4294967295] d\n"},
        {level_enum::warn, {}, "w", "<12>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} - [KstNUC@4294967295] w\n"},
        // Neither the text nor a value may start a second, forged line.
        {level_enum::info, {{"x", "1\r\n<11>1 forged"}}, "one\ntwo",
         "<14>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} - [KstNUC@4294967295 x=\"1\\r\\n<11>1 forged\"] one\\ntwo\n"},
        // Message id: printable US-ASCII without spaces, at most 32 bytes; names without ' ', '=', ']', '"'.
        {level_enum::info, {{"Component", "Read image\n"}, {"a b=c]\"d", "v"}, {"", "no name"}}, "m",
         "<14>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} Read_image_ [KstNUC@4294967295 a_b_c__d=\"v\"] m\n"},
        {level_enum::info, {{"Component", "cccccccccccccccccccccccccccccccccccccccc"}, {"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "v"}}, "m",
         "<14>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} cccccccccccccccccccccccccccccccc "
         "[KstNUC@4294967295 kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk=\"v\"] m\n"},
    };
    Log::formatters::syslog_formatter formatter(identity());
    for (const auto& c : cases)
        EXPECT_EQ(formatCase(formatter, c), withPid(c.expected));

    // The colour range of a syslog line covers just the PRI, here "<11>" for err.
    auto msg = record(level_enum::err, "x");
    EXPECT_EQ(colored(formatter, msg), "<11>");
}

TEST_F(LineFormats, SyslogHeaderNilValuesAndCleaning)
{
    // appName is a std::string so a 60-character name can be built; an empty hostname or name
    // becomes "-", spaces and each non-ASCII byte become '_', and the long name is cut both in
    // APP-NAME and, shorter, in the SD-ID, where '=' and ']' are also replaced.
    struct Case {
        const char* hostname;
        std::string appName;
        const char* expectedStart;
    } cases[] = {
        {"", "", "<14>1 2024-03-01T12:34:57.123456789Z - - {pid} - [-@4294967295] x\n"},
        {"my host", "Kst NUC", "<14>1 2024-03-01T12:34:57.123456789Z my_host Kst_NUC {pid} - [Kst_NUC@4294967295] x\n"},
        {"h\xC3\xA9", "a=b]", "<14>1 2024-03-01T12:34:57.123456789Z h__ a=b] {pid} - [a_b_@4294967295] x\n"},
        {"h", std::string(60, 'a'),
         "<14>1 2024-03-01T12:34:57.123456789Z h aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa {pid} - "
         "[aaaaaaaaaaaaaaaaaaaaa@4294967295] x\n"},
    };
    for (const auto& c : cases) {
        Identity id = identity();
        id.hostname = c.hostname;
        id.appName = c.appName;
        Log::formatters::syslog_formatter formatter(id);
        // The name is streamed on failure because several cases differ only in it.
        EXPECT_EQ(formatCase(formatter, {level_enum::info, {}, "x", ""}), withPid(c.expectedStart)) << c.appName;
    }
    // headerField cuts an over-long value down to the given byte limit: 300 bytes become 255.
    EXPECT_EQ(Log::formatters::syslog_formatter::headerField(std::string(300, 'h'), 255), std::string(255, 'h'));

    // A NUL in the text or a value is written as "\0", so no reader stops there.
    Log::formatters::syslog_formatter formatter(identity());
    // The length 3 keeps the NUL inside the string; built from a plain C string it would end at
    // the NUL.
    Log::internal::ThreadContext::put("v", std::string("a\0b", 3));
    const std::string line = format(formatter, record(level_enum::info, std::string("x\0y", 3)));
    // This part does not go through formatCase, so the context has to be cleared here by hand.
    Log::internal::ThreadContext::clear();
    EXPECT_EQ(line, withPid("<14>1 2024-03-01T12:34:57.123456789Z host1 KstNUC {pid} - [KstNUC@4294967295 v=\"a\\0b\"] x\\0y\n"));
}

TEST_F(LineFormats, SyslogFacilityAndClone)
{
    const LineCase info{level_enum::info, {}, "x", "<{pri}>"};
    // Facility 23 gives 23*8+6=190 and 0 gives 6, while 30 is outside the syslog range and comes
    // out as facility 1, <14>.
    const std::pair<uint32_t, std::string> facilities[] = {{1, "<14>1 "}, {30, "<14>1 "}, {23, "<190>1 "}, {0, "<6>1 "}};
    for (const auto& f : facilities) {
        Log::formatters::syslog_formatter formatter(identity(f.first));
        // Only the PRI and version prefix are compared.
        EXPECT_EQ(formatCase(formatter, info).substr(0, f.second.size()), f.second) << f.first;
        // A clone has to produce the same line as the formatter it came from, so it must carry the
        // same identity and facility.
        auto copy = formatter.clone();
        EXPECT_EQ(formatCase(*copy, info), formatCase(formatter, info));
    }
}

TEST_F(LineFormats, Cef)
{
    // The CEF header time is the fixed "now" in the local +05:30 zone. Severities map trace 0,
    // debug 2, info 4, warn 6, err 8, critical 10; Component fills the event class field
    // ("default" otherwise). In the extension, '=', '|' and '\' are escaped in both names and
    // values, and line breaks become \n and \r.
    const LineCase cases[] = {
        {level_enum::info, {{"Component", "Export"}, {"Function", "Write"}}, "Export done",
         "Mar 01 18:04:57 host1 CEF:1|CRV|KstNUC|1.0.1|Export|Export done|4|pid={pid} tid=4242 Function=Write\n"},
        {level_enum::critical, {}, "a|b", "Mar 01 18:04:57 host1 CEF:1|CRV|KstNUC|1.0.1|default|a\\|b|10|pid={pid} tid=4242\n"},
        {level_enum::err, {{"k=|\\", "v=1|2\\"}}, "e",
         "Mar 01 18:04:57 host1 CEF:1|CRV|KstNUC|1.0.1|default|e|8|pid={pid} tid=4242 k\\=\\|\\\\=v\\=1\\|2\\\\\n"},
        // A line break in the text or a value cannot start a second, forged record.
        {level_enum::warn, {{"Component", "a\nb"}, {"x", "1\r\nCEF:1|forged"}}, "one\ntwo",
         "Mar 01 18:04:57 host1 CEF:1|CRV|KstNUC|1.0.1|a\\nb|one\\ntwo|6|pid={pid} tid=4242 x=1\\r\\nCEF:1\\|forged\n"},
        {level_enum::trace, {}, "t", "Mar 01 18:04:57 host1 CEF:1|CRV|KstNUC|1.0.1|default|t|0|pid={pid} tid=4242\n"},
        {level_enum::debug, {}, "d", "Mar 01 18:04:57 host1 CEF:1|CRV|KstNUC|1.0.1|default|d|2|pid={pid} tid=4242\n"},
    };
    Log::formatters::cef_formatter formatter(identity());
    for (const auto& c : cases)
        EXPECT_EQ(formatCase(formatter, c), withPid(c.expected));
    auto msg = record(level_enum::critical, "x");
    // The colour range covers only the severity field, "10" for critical.
    EXPECT_EQ(colored(formatter, msg), "10");
}

TEST_F(LineFormats, CefHeaderEscaping)
{
    // Header fields escape '|' and '\' but keep '=', which needs escaping only in the extension;
    // CR, LF and NUL become two-character escapes.
    const std::pair<std::string, const char*> cases[] = {{"plain", "plain"}, {"a|b", "a\\|b"},
                                                         {"a\\b", "a\\\\b"},  {"a=b", "a=b"},
                                                         {"a\nb\r", "a\\nb\\r"}, {std::string("n\0l", 3), "n\\0l"}};
    for (const auto& c : cases)
        EXPECT_EQ(Log::formatters::cef_formatter::escapeField(c.first), c.second);

    // Vendor and app name go through the same header escaping as the other fields.
    Identity id = identity();
    id.vendor = "C|R";
    id.appName = "K\\N";
    Log::formatters::cef_formatter formatter(id);
    const LineCase c{level_enum::info, {}, "x", "Mar 01 18:04:57 host1 CEF:1|C\\|R|K\\\\N|1.0.1|default|x|4|pid={pid} tid=4242\n"};
    EXPECT_EQ(formatCase(formatter, c), withPid(c.expected));
}

TEST_F(LineFormats, LeefWithSyslogHeader)
{
    // The syslog prefix uses the same PRI as the syslog format. LEEF severities map trace 2, debug
    // 3, info 5, warn 6, err 8, critical 9, and Component becomes cat. '=', '|', '^' and tab are
    // deleted from text, names and values, so "a=b|c^d\te" becomes "abcde" and "k=ey" becomes
    // "key", while line breaks are escaped instead.
    const LineCase cases[] = {
        {level_enum::info, {{"Component", "Export"}, {"Function", "Write"}}, "Export done",
         "<14>1 2024-03-01T12:34:57.123456789Z host1 LEEF:2.0|CRV|KstNUC|1.0.1|\t|sev=5\tcat=Export\tpid={pid}\ttid=4242"
         "\tmsg=Export done\tFunction=Write\n"},
        {level_enum::err, {{"k=ey", "x=1|2"}}, "a=b|c^d\te",
         "<11>1 2024-03-01T12:34:57.123456789Z host1 LEEF:2.0|CRV|KstNUC|1.0.1|\t|sev=8\tpid={pid}\ttid=4242\tmsg=abcde\tkey=x12\n"},
        {level_enum::critical, {}, "f", "<9>1 2024-03-01T12:34:57.123456789Z host1 LEEF:2.0|CRV|KstNUC|1.0.1|\t|sev=9\tpid={pid}\ttid=4242\tmsg=f\n"},
        {level_enum::trace, {}, "t", "<15>1 2024-03-01T12:34:57.123456789Z host1 LEEF:2.0|CRV|KstNUC|1.0.1|\t|sev=2\tpid={pid}\ttid=4242\tmsg=t\n"},
        {level_enum::debug, {}, "d", "<15>1 2024-03-01T12:34:57.123456789Z host1 LEEF:2.0|CRV|KstNUC|1.0.1|\t|sev=3\tpid={pid}\ttid=4242\tmsg=d\n"},
        {level_enum::warn, {}, "w", "<12>1 2024-03-01T12:34:57.123456789Z host1 LEEF:2.0|CRV|KstNUC|1.0.1|\t|sev=6\tpid={pid}\ttid=4242\tmsg=w\n"},
        // A line break in the text, a component or a value cannot start a second, forged record.
        {level_enum::info, {{"Component", "a\nb"}, {"x", "1\r\n<11>1 forged"}}, "one\ntwo",
         "<14>1 2024-03-01T12:34:57.123456789Z host1 LEEF:2.0|CRV|KstNUC|1.0.1|\t|sev=5\tcat=a\\nb\tpid={pid}\ttid=4242"
         "\tmsg=one\\ntwo\tx=1\\r\\n<11>1 forged\n"},
    };
    Log::formatters::leef_formatter<true> formatter(identity());
    for (const auto& c : cases)
        EXPECT_EQ(formatCase(formatter, c), withPid(c.expected));
    auto msg = record(level_enum::warn, "x");
    // The colour range covers the whole "sev=6" pair.
    EXPECT_EQ(colored(formatter, msg), "sev=6");
}

TEST_F(LineFormats, LeefWithoutSyslogHeader)
{
    Identity id = identity();
    // The vendor comes out as "CRV", so header fields get the same deletions as values.
    id.vendor = "C|R=V";
    Log::formatters::leef_formatter<false> formatter(id);
    // Without the syslog prefix a devTime field is added: the fixed "now" in epoch milliseconds,
    // with the sub-millisecond part dropped.
    const LineCase c{level_enum::info, {{"Component", "Exp|ort"}}, "done",
                     "LEEF:2.0|CRV|KstNUC|1.0.1|\t|sev=5\tcat=Export\tpid={pid}\ttid=4242\tdevTime=1709296497123\tmsg=done\n"};
    EXPECT_EQ(formatCase(formatter, c), withPid(c.expected));
    EXPECT_EQ(Log::formatters::leef_formatter<false>::sanitize("x=1|2^\t3"), "x123");
    // CR, LF and NUL are escaped rather than deleted, so the text around them stays apart; the
    // length 6 keeps the NUL.
    EXPECT_EQ(Log::formatters::leef_formatter<false>::sanitize(std::string("a\r\nb\0c", 6)), "a\\r\\nb\\0c");
}

TEST_F(LineFormats, Logfmt)
{
    // The time is UTC with nanoseconds; warn is written as "warning" and err as "error", and
    // Component becomes tag. Characters unusable in a key, such as space, '=', quote, backslash,
    // tab and line breaks, each become '_'; a value is quoted only when it needs it, and an empty
    // value leaves nothing after '='.
    const LineCase cases[] = {
        {level_enum::info, {{"Component", "Export"}, {"Function", "Write"}}, "done",
         "time=2024-03-01T12:34:57.123456789Z level=info msg=done host=host1 app=KstNUC app_version=1.0.1 pid={pid} tid=4242 "
         "tag=Export Function=Write\n"},
        {level_enum::warn, {{"arg name", "say \"hi\""}, {"empty", ""}, {"k=\"\\\t\n\r", "a\\b"}}, "two\twords\n",
         "time=2024-03-01T12:34:57.123456789Z level=warning msg=\"two\\twords\\n\" host=host1 app=KstNUC app_version=1.0.1 "
         "pid={pid} tid=4242 arg_name=\"say \\\"hi\\\"\" empty= k______=\"a\\\\b\"\n"},
        {level_enum::critical, {{"Component", "a b"}}, "x=1",
         "time=2024-03-01T12:34:57.123456789Z level=critical msg=\"x=1\" host=host1 app=KstNUC app_version=1.0.1 "
         "pid={pid} tid=4242 tag=\"a b\"\n"},
    };
    Log::formatters::logfmt_formatter formatter(identity());
    for (const auto& c : cases)
        EXPECT_EQ(formatCase(formatter, c), withPid(c.expected));
    auto msg = record(level_enum::err, "x");
    // The colour range covers only the level word.
    EXPECT_EQ(colored(formatter, msg), "error");
}

TEST_F(LineFormats, LogfmtValueEscaping)
{
    const std::pair<const char*, const char*> cases[] = {
        {"word", "word"}, {"", ""}, {"two words", "\"two words\""}, {"a=b", "\"a=b\""}, {"q\"", "\"q\\\"\""},
        {"b\\s", "\"b\\\\s\""}, {"t\tab", "\"t\\tab\""}, {"l\nf", "\"l\\nf\""}, {"c\rr", "\"c\\rr\""},
        {"bell\a", "\"bell\\u0007\""}, {"del\x7F", "\"del\x7F\""}};
    for (const auto& c : cases)
        EXPECT_EQ(Log::formatters::logfmt_formatter::escapeValue(c.first), c.second) << c.first;
    EXPECT_EQ(Log::formatters::logfmt_formatter::escapeValue(std::string("n\0l", 3)), "\"n\\u0000l\"");
}

TEST_F(LineFormats, LtsvInTheLocalZone)
{
    // The time uses the local zone with its offset. Fields appear sorted by name rather than in
    // the order they were put ("a:b" before "k\tey"), and Component keeps its own name. A colon
    // inside a name is kept, since the label ends at the first colon. Tabs, CR and LF become
    // single spaces, so "v\r\nx" turns into "v  x" with two spaces.
    const LineCase cases[] = {
        {level_enum::info, {{"Component", "Export"}, {"Function", "Write"}}, "done",
         "time:[01/Mar/2024:18:04:57 +0530]\tlevel:info\tmessage:done\thost:host1\tapp:KstNUC\tapp_version:1.0.1\tpid:{pid}"
         "\ttid:4242\tComponent:Export\tFunction:Write\n"},
        {level_enum::debug, {{"k\tey", "v\r\nx"}, {"a:b", "c"}}, "one\ttwo\nthree",
         "time:[01/Mar/2024:18:04:57 +0530]\tlevel:debug\tmessage:one two three\thost:host1\tapp:KstNUC\tapp_version:1.0.1"
         "\tpid:{pid}\ttid:4242\ta:b:c\tk ey:v  x\n"},
    };
    Log::formatters::ltsv_formatter formatter(identity());
    for (const auto& c : cases)
        EXPECT_EQ(formatCase(formatter, c), withPid(c.expected));
    // Tab, LF, CR and NUL each turn into one space; the length 9 keeps the NUL.
    EXPECT_EQ(Log::formatters::ltsv_formatter::sanitize(std::string("a\tb\nc\rd\0e", 9)), "a b c d e");
}

namespace {
// The clock hook takes a plain function pointer, so the time it returns lives in a global that the
// test can move.
Clock::time_point g_movableNow;
Clock::time_point movableNow() { return g_movableNow; }

struct TzCase {
    const char* tz;
    const char* expected;
};
}  // namespace

// This is a plain TEST: it sets its own clock and zone and puts both back at the end.
TEST(LtsvTimeZones, OffsetOfTheRecordsTime)
{
    // The TZ offsets are written west-positive, so "UTC-1" is +0100 and "<-10>10" is -1000;
    // "<-0030>0:30" checks that the sign is still written when the hour part is zero.
    const TzCase cases[] = {
        {"UTC", "01/Mar/2024:12:34:57 +0000"},
        {"UTC-1", "01/Mar/2024:13:34:57 +0100"},
        {"<-0530>5:30", "01/Mar/2024:07:04:57 -0530"},
        {"<+0545>-5:45", "01/Mar/2024:18:19:57 +0545"},
        {"<-0030>0:30", "01/Mar/2024:12:04:57 -0030"},
        {"<-10>10", "01/Mar/2024:02:34:57 -1000"},
    };
    g_movableNow = fixedNow();
    Log::formatters::support::setClockForTesting(&movableNow);
    for (const auto& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        // Each formatter is built after its zone is set, so this loop cannot tell offsets taken at
        // construction from offsets taken per record; the summer case below can.
        Log::formatters::ltsv_formatter formatter(identity());
        const std::string line = format(formatter, record(level_enum::info, "x"));
        // Only the text up to the closing ']' of the time is compared.
        EXPECT_EQ(line.substr(0, line.find(']') + 1), std::string("time:[") + c.expected + "]") << c.tz;
    }

    // A formatter built in winter writes the summer offset for a summer record.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // Built while "now" is 1 March, when CET is at +0100.
    Log::formatters::ltsv_formatter winter(identity());
    g_movableNow = fixedNow() + std::chrono::hours(24 * 120);  // 29 June
    const std::string line = format(winter, record(level_enum::info, "x"));
    // 12:34:57 UTC plus two hours gives 14:34:57, so the offset is taken for the record's own
    // time.
    EXPECT_EQ(line.substr(0, line.find(']') + 1), "time:[29/Jun/2024:14:34:57 +0200]");

    // The clock hook and the zone are global, so both are reset here and later tests start from
    // the real clock and UTC.
    Log::formatters::support::setClockForTesting(nullptr);
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST_F(LineFormats, Remna)
{
    // The bracket holds Component, or the name given to the formatter when there is none. The
    // other fields follow in a second bracket, which is left out when there are none, and the line
    // has no newline.
    const LineCase cases[] = {
        {level_enum::info, {{"Component", "Export"}, {"Function", "Write"}}, "done", "[Export] done [Function=Write]"},
        {level_enum::info, {}, "plain", "[KstNUC] plain"},
        {level_enum::err, {{"a", "1"}, {"b", "2"}}, "two", "[KstNUC] two [a=1 b=2]"},
        {level_enum::info, {{"Component", "Only"}}, "c", "[Only] c"},
    };
    Log::formatters::remna_formatter formatter("KstNUC");
    for (const auto& c : cases)
        EXPECT_EQ(formatCase(formatter, c), c.expected);

    // An empty name is shown as "-", in the formatter and in its clone alike.
    Log::formatters::remna_formatter unnamed("");
    EXPECT_EQ(formatCase(unnamed, cases[1]), "[-] plain");
    EXPECT_EQ(formatCase(*unnamed.clone(), cases[1]), "[-] plain");
}
