/*
 * Parses a whole string into a tree of Value nodes by recursive descent, so tests can look up
 * members by name and order. Parser::parse is the only entry point: it builds a Parser over the
 * caller's string, reads one value and requires that only whitespace follows. The private methods
 * share one cursor, m_pos, and each advances it past what it consumed. value() picks the kind from
 * the next character and calls string(), number() or itself for nested items. Any error throws
 * std::runtime_error with the position.
 */
#pragma once
// A small strict JSON parser (RFC 8259) for checking the JSON, GELF and ECS records: it rejects
// raw control characters, bad escapes, trailing commas and trailing text, and keeps object
// members in document order so the tests can check the order too.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace jsontest {

// One node type serves every kind; only the fields that match kind are filled, and the rest keep
// their defaults.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    std::string text;  // number as written, or decoded string
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    // A linear search returns the first member with the key. A missing key throws instead of
    // giving an empty value, so a wrong name fails the test.
    const Value& operator[](const std::string& key) const
    {
        for (const auto& member : members)
            if (member.first == key)
                return member.second;
        throw std::runtime_error("no member " + key);
    }
    bool has(const std::string& key) const
    {
        for (const auto& member : members)
            if (member.first == key)
                return true;
        return false;
    }
    // Keeps duplicates and document order, which the order and unique-key checks rely on.
    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        for (const auto& member : members)
            out.push_back(member.first);
        return out;
    }
};

class Parser {
public:
    // Whitespace is allowed before and after the single top-level value; anything else left over
    // is an error.
    static Value parse(const std::string& text)
    {
        Parser parser(text);
        parser.skipSpace();
        Value value = parser.value();
        parser.skipSpace();
        if (parser.m_pos != text.size())
            parser.fail("trailing text");
        return value;
    }

private:
    // m_text is a reference, so the string must outlive the parser; parse keeps both within one
    // call.
    explicit Parser(const std::string& text) : m_text(text) {}

    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error("JSON error at " + std::to_string(m_pos) + ": " + why);
    }
    // At the end peek gives a NUL character, which matches no expected character, so callers fail
    // instead of reading past the text.
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("expected '") + c + "'");
        ++m_pos;
    }
    // Only the four JSON whitespace characters are skipped.
    void skipSpace()
    {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }
    void literal(const char* word)
    {
        for (const char* p = word; *p; ++p)
            expect(*p);
    }

    // The first character picks the kind. Anything not recognised falls through to number(), which
    // reports value expected.
    Value value()
    {
        Value v;
        const char c = peek();
        if (c == '{') {
            v.kind = Value::Object;
            ++m_pos;
            skipSpace();
            // An empty object is handled here because the member loop requires a name after the
            // opening brace and after every comma.
            if (peek() == '}') {
                ++m_pos;
                return v;
            }
            for (;;) {
                skipSpace();
                // A name is required after a comma, so a trailing comma in an object fails here;
                // in an array the next value() call fails in the same way.
                if (peek() != '"')
                    fail("member name expected");
                std::string key = string();
                skipSpace();
                expect(':');
                skipSpace();
                v.members.emplace_back(key, value());
                skipSpace();
                if (peek() == ',') {
                    ++m_pos;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Value::Array;
            ++m_pos;
            skipSpace();
            if (peek() == ']') {
                ++m_pos;
                return v;
            }
            for (;;) {
                skipSpace();
                v.items.push_back(value());
                skipSpace();
                if (peek() == ',') {
                    ++m_pos;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Value::String;
            v.text = string();
            return v;
        }
        // Only the first letter is checked here, and literal() then requires the whole word, so
        // tru fails.
        if (c == 't' || c == 'f') {
            v.kind = Value::Bool;
            v.boolean = c == 't';
            literal(v.boolean ? "true" : "false");
            return v;
        }
        // null keeps the default kind, Null.
        if (c == 'n') {
            literal("null");
            return v;
        }
        v.kind = Value::Number;
        v.text = number();
        return v;
    }

    // Follows the JSON number grammar: an optional minus, then either a single 0 or a nonzero
    // digit with more digits, then an optional fraction and exponent that each need at least one
    // digit. For 012, parsing stops after the 0 and the 1 is left as trailing text. The text is
    // returned as written, not converted.
    std::string number()
    {
        const size_t start = m_pos;
        if (peek() == '-')
            ++m_pos;
        if (peek() == '0')
            ++m_pos;
        else if (peek() >= '1' && peek() <= '9')
            digits();
        else
            fail("value expected");
        if (peek() == '.') {
            ++m_pos;
            // The cast to unsigned char keeps isdigit defined for bytes above 0x7f.
            if (!isdigit(static_cast<unsigned char>(peek())))
                fail("digit expected");
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!isdigit(static_cast<unsigned char>(peek())))
                fail("digit expected");
            digits();
        }
        return m_text.substr(start, m_pos - start);
    }
    void digits()
    {
        while (isdigit(static_cast<unsigned char>(peek())))
            ++m_pos;
    }

    std::string string()
    {
        expect('"');
        std::string out;
        for (;;) {
            if (m_pos >= m_text.size())
                fail("unterminated string");
            // The position advances before the check, so the closing quote is consumed together
            // with the string.
            const char c = m_text[m_pos++];
            if (c == '"')
                return out;
            // JSON strings must escape any byte below 0x20.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("raw control character in string");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            const char e = peek();
            ++m_pos;
            switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                // Checks that four characters remain before reading them. Each hex digit shifts
                // the code left by four bits, so 001f builds up to 0x1f.
                if (m_pos + 4 > m_text.size())
                    fail("short \\u escape");
                unsigned code = 0;
                for (int i = 0; i < 4; ++i) {
                    const char h = m_text[m_pos++];
                    code <<= 4;
                    if (h >= '0' && h <= '9') code |= unsigned(h - '0');
                    else if (h >= 'a' && h <= 'f') code |= unsigned(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F') code |= unsigned(h - 'A' + 10);
                    else fail("bad \\u escape");
                }
                // Each escape is written out as a single byte, so only codes below 0x80 are
                // accepted.
                if (code >= 0x80)
                    fail("only ASCII \\u escapes are expected here");
                out.push_back(static_cast<char>(code));
                break;
            }
            default:
                fail("bad escape");
            }
        }
    }

    // Not owned; the constructor's comment on lifetime applies.
    const std::string& m_text;
    size_t m_pos = 0;
};

}  // namespace jsontest
