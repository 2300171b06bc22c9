#include "XmlLimits.h"

#include <algorithm>
#include <cstdio>

namespace Log {
namespace internal {

namespace {

// Index just past `terminator` at or after `from`, or the end of the text.
std::size_t skipPast(const std::string& text, std::size_t from, const char* terminator)
{
    const std::size_t at = text.find(terminator, from);
    return at == std::string::npos ? text.size() : at + std::char_traits<char>::length(terminator);
}

// Index just past the '>' that closes the tag starting at `from`; sets selfClosing for "/>".
std::size_t skipTag(const std::string& text, std::size_t from, bool& selfClosing)
{
    char quote = 0;
    char previous = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            selfClosing = previous == '/';
            return i + 1;
        }
        previous = c;
    }
    selfClosing = false;
    return text.size();
}

}  // namespace

bool xmlTextWithinLimits(const std::string& text, std::string& problem)
{
    if (text.size() > kMaxXmlFileBytes) {
        problem = "file larger than " + std::to_string(kMaxXmlFileBytes) + " bytes";
        return false;
    }
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find('<', i);
        if (i == std::string::npos)
            break;
        if (text.compare(i, 4, "<!--") == 0) {
            i = skipPast(text, i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            i = skipPast(text, i + 9, "]]>");
        } else if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
            i = skipPast(text, i + 2, ">");  // declarations end at the first '>' for the reader too
        } else if (text.compare(i, 2, "</") == 0) {
            bool ignored;
            i = skipTag(text, i + 2, ignored);
            if (depth > 0)
                --depth;
        } else {
            bool selfClosing;
            i = skipTag(text, i + 1, selfClosing);
            if (!selfClosing && ++depth > kMaxXmlDepth) {
                problem = "elements nested deeper than " + std::to_string(kMaxXmlDepth) + " levels";
                return false;
            }
        }
    }
    // The bound that holds whatever the reader makes of the markup the scan above skipped.
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) > kMaxXmlMarkup) {
        problem = "more than " + std::to_string(kMaxXmlMarkup) + " tags";
        return false;
    }
    return true;
}

bool xmlFileWithinLimits(const std::string& path, std::string& problem)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return true;
    std::string text;
    char chunk[16384];
    std::size_t got;
    // One byte past the limit is enough to know the file is too large.
    while (text.size() <= kMaxXmlFileBytes && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    std::fclose(file);
    return xmlTextWithinLimits(text, problem);
}

}  // namespace internal
}  // namespace Log
