#include "defpixtextmap.h"

#include "chosenfile.h"
#include "wholefile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The blanks that are trimmed around lines and fields: tab, line feed, vertical tab, form
// feed, carriage return and space.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void trim(const char*& begin, const char*& end)
{
    while (begin != end && isBlank(*begin))
        ++begin;
    while (end != begin && isBlank(end[-1]))
        --end;
}

// One field: unsigned decimal digits (no sign, leading zeros allowed) up to 4294967295, blanks
// around them. A NUL byte ends the number and whatever follows it in the field is not looked
// at, as maps have always been read.
bool parseField(const char* begin, const char* end, uint32_t& value)
{
    trim(begin, end);
    if (begin == end || *begin < '0' || *begin > '9')
        return false;
    uint64_t v = 0;
    for (; begin != end && *begin >= '0' && *begin <= '9'; ++begin) {
        v = v * 10 + uint64_t(*begin - '0');
        if (v > 0xFFFFFFFFu)
            return false;
    }
    while (begin != end && isBlank(*begin))
        ++begin;
    if (begin != end && *begin != '\0')
        return false;
    value = uint32_t(v);
    return true;
}

const char* findByte(const char* begin, const char* end, char c)
{
    return static_cast<const char*>(std::memchr(begin, c, size_t(end - begin)));
}

// How many entries a map of `bytes` may add to the list: each takes a line of at least five
// characters and a line feed.
size_t entriesFitting(const t_defpix* list, unsigned count, unsigned capacity, qint64 bytes)
{
    if (!list || count >= capacity)
        return 0;
    return size_t(std::min<qint64>(capacity - count, bytes / 6 + 1));
}

// Adds each whole line of a map's bytes to the list; the positions seen (listed, then left
// out) are kept in a set, so that a repeat costs no search of the list.
class TextMapLines
{
public:
    // `bytes`: the map's length, which bounds the number of its entries.
    TextMapLines(t_defpix* list, unsigned& count, unsigned capacity, qint64 bytes,
                 const QSize& sensor)
        : list(list), count(count), capacity(capacity),
          listed(defpix_positions(list, count, entriesFitting(list, count, capacity, bytes)))
    {
        bounded = sensor.isValid() && !sensor.isEmpty();
        if (bounded) {
            width = uint32_t(sensor.width());
            height = uint32_t(sensor.height());
        }
    }

    // The last line needs no line feed.
    void parse(const char* data, const char* end)
    {
        for (;;) {
            const char* feedAt = findByte(data, end, '\n');
            if (!feedAt) {
                line(data, end);
                return;
            }
            line(data, feedAt);
            data = feedAt + 1;
        }
    }

    TextMapReading reading;

private:
    void line(const char* begin, const char* end)
    {
        trim(begin, end);
        if (begin == end || *begin == '#')
            return;
        const char* first = findByte(begin, end, ';');
        const char* second = first ? findByte(first + 1, end, ';') : nullptr;
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t type = 0;
        if (!second || findByte(second + 1, end, ';') || !parseField(begin, first, x)
            || !parseField(first + 1, second, y) || !parseField(second + 1, end, type)) {
            ++reading.malformed;
            return;
        }
        if (bounded && (x >= width || y >= height)) {
            // Counted once per position, as those left out for want of room.
            ++(listed.insert(x, y) ? reading.offSensor : reading.repeated);
        } else if (list && count < capacity) {
            const unsigned before = count;
            defpix_add(list, x, y, type, count, capacity, listed);
            ++(count == before ? reading.repeated : reading.added);
        } else if (listed.insert(x, y)) {
            // The list takes no more: the set keeps the positions left out too, so that a
            // repeat of one is counted as a repeat, and `dropped` counts positions.
            ++reading.dropped;
        } else {
            ++reading.repeated;
        }
    }

    t_defpix* list;
    unsigned& count;
    unsigned capacity;
    // The sensor; without one, every position is on it.
    bool bounded = false;
    uint32_t width = 0;
    uint32_t height = 0;
    DefPixPositions listed;
};

} // namespace

TextMapReading parseTextMap(const QByteArray& text, t_defpix* list, unsigned& count,
                            unsigned capacity, const QSize& sensor)
{
    TextMapLines lines(list, count, capacity, text.size(), sensor);
    lines.parse(text.constData(), text.constData() + text.size());
    return lines.reading;
}

TextMapFault readTextMap(const QString& path, t_defpix* list, unsigned& count, unsigned capacity,
                         TextMapReading* reading, QString* refusal, const QSize& sensor)
{
    const ChosenFile::Result file = ChosenFile::read(path, kTextMapMaxBytes);
    if (!file.ok()) {
        if (refusal)
            *refusal = ChosenFile::refusalText(path, file);
        switch (file.outcome) {
        case ChosenFile::Outcome::TooLarge:
            return TextMapFault::TooLarge;
        case ChosenFile::Outcome::NoMemory:
            return TextMapFault::NoMemory;
        default:
            return TextMapFault::Unreadable;
        }
    }
    const unsigned before = count;
    try {
        const TextMapReading read = parseTextMap(file.bytes, list, count, capacity, sensor);
        if (reading)
            *reading = read;
        return TextMapFault::None;
    } catch (const std::bad_alloc&) {
        count = before;
        return TextMapFault::NoMemory;
    }
}

QByteArray formatTextMap(const t_defpix* list, unsigned count)
{
    QByteArray text;
    if (!list)
        return text;
    text.reserve(int(count) * 16);
    for (unsigned i = 0; i < count; ++i) {
        text += QByteArray::number(list[i].x) + ';' + QByteArray::number(list[i].y) + ';'
            + QByteArray::number(list[i].type) + '\n';
    }
    return text;
}

bool writeTextMap(const QString& path, const t_defpix* list, unsigned count, QString* why)
{
    const QByteArray text = formatTextMap(list, count);
    return saveWholeFile(path, text.constData(), text.size(), nullptr, why);
}
