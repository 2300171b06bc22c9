#include "rvsettingstext.h"

#include "rvsettingscodec.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool isLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A key or section name as QSettings reads [from, to): "\" is "/", "%XX" and "%UXXXX" are
// character codes (as QByteArray::toInt reads them, base 16), any other byte is its Latin-1
// character.
QString unescapedKey(const QByteArray& data, int from, int to)
{
    QString result;
    result.reserve(to - from);
    int i = from;
    while (i < to) {
        const char ch = data.at(i);
        if (ch == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            result += QLatin1Char(ch);
            ++i;
            continue;
        }
        int digits = 2;
        int first = i + 1;
        if (data.at(i + 1) == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const int code = first + digits > to ? 0 : data.mid(first, digits).toInt(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(ushort(code & 0xffff));
        i = first + digits;
    }
    return result;
}

// The section a header line opens, as QSettings names its keys: "" for "[General]", else the
// name and a slash ("[%General]" is "General/").
QString sectionOf(const QByteArray& data, const RVKSettingsText::Line& line)
{
    const int close = data.indexOf(']', line.start);
    QByteArray name = close == -1 || close >= line.end ? data.mid(line.start + 1, line.end - line.start - 1)
                                                       : data.mid(line.start + 1, close - line.start - 1);
    name = name.trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QLatin1String(name.constData() + 1) + QLatin1Char('/');
    return unescapedKey(name, 0, name.size()) + QLatin1Char('/');
}

struct KeyLine
{
    QString section;
    QString key; // section and key, as QSettings addresses it
    int valueStart = 0;
    int end = 0;
};

// A stretch of the file under one header (or before the first): where a new line of its
// section goes, at the end of its last line; -1 for the stretch before the first header when
// it holds no line.
struct Block
{
    QString section;
    int insertAt = -1;
};

struct Parsed
{
    QVector<KeyLine> keys;
    QVector<Block> blocks;
};

Parsed parse(const QByteArray& data)
{
    Parsed parsed;
    Block block;
    int pos = 0;
    RVKSettingsText::Line line;
    while (RVKSettingsText::nextLine(data, pos, line)) {
        if (data.at(line.start) == '[') {
            parsed.blocks.append(block);
            block = Block{sectionOf(data, line), line.end};
            continue;
        }
        block.insertAt = line.end;
        if (line.equals < 0)
            continue;
        int keyEnd = line.equals;
        while (keyEnd > line.start && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        // A new value goes after the blanks that follow '=', which QSettings skips.
        int valueStart = line.equals + 1;
        while (valueStart < line.end && (data.at(valueStart) == ' ' || data.at(valueStart) == '\t'))
            ++valueStart;
        parsed.keys.append({block.section, block.section + unescapedKey(data, line.start, keyEnd), valueStart,
                            line.end});
    }
    parsed.blocks.append(block);
    return parsed;
}

// The line QSettings' reading of the whole file takes `key` from: of the sections that give it,
// the last in name order is read last; within one, the last line. The section before the first
// header comes first, also for a key with a slash ("A\x=1" gives "A/x").
const KeyLine* winner(const Parsed& parsed, const QString& key)
{
    const KeyLine* found = nullptr;
    for (const KeyLine& line : parsed.keys) {
        if (line.key != key)
            continue;
        if (!found || !(line.section < found->section))
            found = &line;
    }
    return found;
}

// A key or section name as QSettings writes it.
QByteArray escapedKey(const QString& key)
{
    QByteArray result;
    result.reserve(key.size());
    for (const QChar c : key) {
        const ushort ch = c.unicode();
        if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += kHexDigits[ch / 16];
            result += kHexDigits[ch % 16];
        } else {
            result += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += kHexDigits[(ch >> shift) & 0xF];
        }
    }
    return result;
}

QByteArray header(const QString& section)
{
    const QByteArray name = escapedKey(section);
    if (name.isEmpty())
        return "[General]";
    // The name as it is: QSettings' own "[%General]" reads back as "General" whatever the case.
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return "[%" + name + ']';
    return '[' + name + ']';
}

// One text as QSettings turns it into a value's text: one that holds a NUL character in
// "@String(...)", a leading "@" doubled.
QString textOf(const QVariant& value)
{
    QString text = value.toString();
    if (text.contains(QChar::Null))
        return QStringLiteral("@String(") + text + QLatin1Char(')');
    if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    return text;
}

bool isHexDigit(ushort ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// A text escaped as QSettings writes it in the store's encoding; quoted when it holds ';', ','
// or '=', or begins or ends with a blank.
void appendEscaped(const QString& text, QByteArray& result)
{
    const int start = result.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const QChar* chars = text.unicode();
    for (int i = 0; i < text.size(); ++i) {
        const ushort ch = chars[i].unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // After "\x1f" or "\0" a hexadecimal digit would be read as part of the code.
        if (escapeNextIfDigit && isHexDigit(ch)) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0': result += "\\0"; escapeNextIfDigit = true; break;
        case '\a': result += "\\a"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\v': result += "\\v"; break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (ch < 0x80) {
                result += char(ch);
            } else {
                result += RVKSettingsCodec::instance()->fromUnicode(chars + i, 1);
            }
        }
    }
    if (needsQuotes || (start < result.size() && (result.at(start) == ' ' || result.at(result.size() - 1) == ' '))) {
        result.insert(start, '"');
        result += '"';
    }
}

// A value as QSettings writes it: a list as its texts joined by ", ", anything else as its text.
// An empty list is an empty text: QSettings' "@Invalid()" for it is a form the store's check
// refuses.
QByteArray escapedValue(const QVariant& value)
{
    QByteArray result;
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
        const QVariantList items = value.toList();
        for (int i = 0; i < items.size(); ++i) {
            if (i != 0)
                result += ", ";
            appendEscaped(textOf(items.at(i)), result);
        }
        return result;
    }
    appendEscaped(textOf(value), result);
    return result;
}

// `contents` without a byte order mark. QSettings skips the mark only before a section header: a
// first line that is a key has it as the beginning of its name, which the mark's bytes, escaped,
// keep.
QByteArray withoutByteOrderMark(const QByteArray& contents)
{
    if (!contents.startsWith("\xef\xbb\xbf"))
        return contents;
    QByteArray base = contents.mid(3);
    int pos = 0;
    RVKSettingsText::Line marked;
    RVKSettingsText::Line first;
    int basePos = 0;
    if (RVKSettingsText::nextLine(contents, pos, marked) && marked.equals >= 0
        && RVKSettingsText::nextLine(base, basePos, first) && base.at(first.start) != '[')
        base.prepend("%EF%BB%BF");
    return base;
}

struct Edit
{
    int at = 0;
    int removed = 0;
    QByteArray text;
    bool insertion = false;
};

} // namespace

namespace RVKSettingsText {

bool nextLine(const QByteArray& data, int& pos, Line& line)
{
    const int size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    int start = pos;
    while (start < size && isLineSpace(data[start]))
        ++start;
    int i = start;
    while (i < size) {
        const char ch = data[i++];
        if (ch == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size) {
                    const char after = data[i];
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isLineSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.start = start;
    line.end = i;
    return i > start;
}

QString normalizedKey(const QString& key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool withChanges(const QByteArray& contents, const QVector<Change>& changes, QByteArray& text)
{
    const QByteArray base = withoutByteOrderMark(contents);
    const Parsed parsed = parse(base);

    // The last change of a key holds.
    std::map<QString, const Change*> byKey;
    for (const Change& change : changes)
        byKey[normalizedKey(change.key)] = &change;

    QVector<Edit> edits;
    QVector<QPair<QString, QByteArray>> written;
    // New lines by section, then by key: a new file comes out as QSettings writes one.
    std::map<QString, std::map<QString, QByteArray>> added;
    for (const auto& [key, change] : byKey) {
        const KeyLine* line = winner(parsed, key);
        if (line && change->onlyIfMissing)
            continue;
        const QByteArray value = escapedValue(change->value);
        written.append({key, value});
        if (line) {
            edits.append({line->valueStart, line->end - line->valueStart, value, false});
            continue;
        }
        const int slash = key.indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : key.left(slash);
        const QString name = key.mid(slash + 1);
        added[section][name] = escapedKey(name) + '=' + value;
    }
    if (written.isEmpty()) {
        text = contents;
        return true;
    }

    QByteArray sections;
    for (const auto& [section, lines] : added) {
        const QString sectionKey = section.isEmpty() ? QString() : section + QLatin1Char('/');
        int insertAt = -1;
        for (const Block& block : parsed.blocks) {
            if (block.section == sectionKey && block.insertAt >= 0)
                insertAt = block.insertAt;
        }
        QByteArray block;
        for (const auto& entry : lines)
            block += (insertAt >= 0 ? "\n" : "") + entry.second + (insertAt >= 0 ? "" : "\n");
        if (insertAt >= 0) {
            edits.append({insertAt, 0, block, true});
        } else {
            if (!sections.isEmpty())
                sections += '\n';
            sections += header(section) + '\n' + block;
        }
    }

    // From the end, so that each edit's place holds; at one place a new line goes after the value
    // that ends there.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.at != b.at ? a.at > b.at : a.insertion && !b.insertion;
    });
    text = base;
    for (const Edit& edit : edits)
        text.replace(edit.at, edit.removed, edit.text);
    if (!sections.isEmpty()) {
        if (!text.isEmpty())
            text += text.endsWith('\n') ? "\n" : "\n\n";
        text += sections;
    }

    const Parsed check = parse(text);
    for (const auto& [key, value] : written) {
        const KeyLine* line = winner(check, key);
        if (!line || text.mid(line->valueStart, line->end - line->valueStart) != value)
            return false;
    }
    return true;
}

bool anew(const QVector<Change>& read, const QVector<Change>& changes, QByteArray& text, QStringList& left)
{
    QVector<Change> keys;
    std::set<QString> held;
    for (const Change& key : read) {
        // Looked up by name, it would read another key's value or none.
        if (normalizedKey(key.key) != key.key) {
            left << key.key;
            continue;
        }
        keys.append({key.key, key.value});
        held.insert(key.key);
    }
    for (const Change& change : changes) {
        if (!change.onlyIfMissing || held.count(normalizedKey(change.key)) == 0)
            keys.append({change.key, change.value});
    }
    return withChanges(QByteArray(), keys, text);
}

} // namespace RVKSettingsText
