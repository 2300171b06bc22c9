/*
 * parseTextMap fills a caller-owned array up to a capacity, keeping positions unique through add
 * and listed, and tallies each line in a TextMapReading. classify then retypes each entry:
 * neighbourhood draws its 5 x 5 window from the whole list and the sensor edges, and match looks
 * that window up in the table. Windows depend on positions only, so the order in which entries are
 * retyped does not change any result.
 */
#pragma once
// The defect list's text map reader and classification as first written: a search of the list
// for every line and every neighbour, and the table's strings converted on every comparison.
// Slow but plain; the tests hold the fast ones to the same results.

#include "defmatchtable.h"
#include "defpixtextmap.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QStringList>

#include <cstring>
#include <vector>

namespace reference {

inline bool listed(const t_defpix* list, unsigned count, unsigned x, unsigned y)
{
    for (unsigned i = 0; list && i < count; ++i)
        if (list[i].x == x && list[i].y == y)
            return true;
    return false;
}

// A position already present returns true with its first type and `count` kept, which is how
// parseTextMap tells a repeat from an addition.
inline bool add(t_defpix* list, unsigned x, unsigned y, unsigned type, unsigned& count,
                unsigned capacity)
{
    // Capacity is tested before duplicates, so a repeat arriving when the list is full returns
    // false; parseTextMap then finds it listed and still counts it as repeated.
    if (!list || count >= capacity)
        return false;
    if (listed(list, count, x, y))
        return true;
    list[count++] = t_defpix{x, y, type};
    return true;
}

inline TextMapReading parseTextMap(const QByteArray& text, t_defpix* list, unsigned& count,
                                   unsigned capacity, const QSize& sensor = QSize())
{
    TextMapReading reading;
    std::vector<t_defpix> leftOut;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(';');
        uint32_t values[3] = {0, 0, 0};
        bool valid = fields.size() == 3;
        for (int i = 0; valid && i < 3; ++i) {
            const QByteArray field = fields[i].trimmed();
            // The leading digit refuses signs and empty fields, and toUInt refuses trailing text
            // and overflow, so "12;x;3" or "-1;0;1" counts as malformed.
            bool ok = !field.isEmpty() && field[0] >= '0' && field[0] <= '9';
            values[i] = ok ? field.toUInt(&ok, 10) : 0;
            valid = ok;
        }
        if (!valid) {
            ++reading.malformed;
            continue;
        }
        // A default QSize is invalid and turns this test off; with a 64 x 48 sensor, "64;0;5" is
        // off it, as coordinates run 0..63 and 0..47.
        const bool offSensor = sensor.isValid() && !sensor.isEmpty()
            && (values[0] >= uint32_t(sensor.width()) || values[1] >= uint32_t(sensor.height()));
        const unsigned before = count;
        if (!offSensor && add(list, values[0], values[1], values[2], count, capacity)) {
            ++(count == before ? reading.repeated : reading.added);
            continue;
        }
        // Left out (off the sensor or beyond the capacity): once per position, later lines of it
        // are repeats.
        const t_defpix position{values[0], values[1], 0};
        // leftOut remembers refused positions, so only the first line of each counts as off sensor
        // or dropped and later ones as repeats.
        if (listed(list, count, position.x, position.y)
            || listed(leftOut.data(), unsigned(leftOut.size()), position.x, position.y)) {
            ++reading.repeated;
        } else {
            leftOut.push_back(position);
            ++(offSensor ? reading.offSensor : reading.dropped);
        }
    }
    return reading;
}

// The first entry whose five rows fit decides: a non-numeric or -1 cell fits anything, any other
// cell must equal the pattern. Its sixth row's first string is the code, and an empty or
// non-numeric one gives -1 without trying later entries.
inline int match(const QList<DefMatchTable::Entry>& table, const int pattern[5][5])
{
    for (const DefMatchTable::Entry& entry : table) {
        if (entry.size() < 6)
            continue;
        bool matches = true;
        for (int row = 0; row < 5 && matches; ++row) {
            const QStringList& cells = entry[row];
            if (cells.size() < 5) {
                matches = false;
                break;
            }
            for (int column = 0; column < 5; ++column) {
                bool isNumber = false;
                const int cell = cells[column].toInt(&isNumber, 10);
                if (isNumber && cell != -1 && cell != pattern[row][column]) {
                    matches = false;
                    break;
                }
            }
        }
        if (!matches)
            continue;
        if (entry[5].isEmpty())
            return -1;
        bool isNumber = false;
        const int code = entry[5].first().toInt(&isNumber, 10);
        return isNumber ? code : -1;
    }
    return -1;
}

// Row dy + 2 and column dx + 2 relative to the entry: cells past the edges of the table's fixed
// sensor size are 1, as is each listed position within two pixels, the entry itself at [2][2]
// included.
inline void neighbourhood(const t_defpix* list, unsigned count, unsigned index, int pattern[5][5])
{
    std::memset(pattern, 0, sizeof(int) * 25);
    const t_defpix& e = list[index];
    const uint32_t lastX = DefMatchTable::kSensorWidth - 1;
    const uint32_t lastY = DefMatchTable::kSensorHeight - 1;
    // At x 0 columns 0 and 1 (dx -2 and -1) lie off the sensor, at x 1 only column 0; rows follow
    // the same rule for y.
    for (int i = 0; i < 5; ++i) {
        if (e.x == 0)
            pattern[i][0] = pattern[i][1] = 1;
        else if (e.x == 1)
            pattern[i][0] = 1;
        else if (e.x == lastX - 1)
            pattern[i][4] = 1;
        else if (e.x == lastX)
            pattern[i][3] = pattern[i][4] = 1;
        if (e.y == 0)
            pattern[0][i] = pattern[1][i] = 1;
        else if (e.y == 1)
            pattern[0][i] = 1;
        else if (e.y == lastY - 1)
            pattern[4][i] = 1;
        else if (e.y == lastY)
            pattern[3][i] = pattern[4][i] = 1;
    }
    for (unsigned j = 0; j < count; ++j) {
        const int64_t dx = int64_t(list[j].x) - int64_t(e.x);
        const int64_t dy = int64_t(list[j].y) - int64_t(e.y);
        if (dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)
            pattern[dy + 2][dx + 2] = 1;
    }
}

inline void classify(const QList<DefMatchTable::Entry>& table, t_defpix* list, unsigned count)
{
    for (unsigned i = 0; list && i < count; ++i) {
        int pattern[5][5];
        neighbourhood(list, count, i, pattern);
        const int code = match(table, pattern);
        // -1 means no match or no usable code, and the type read from the map stays.
        if (code >= 0)
            list[i].type = uint32_t(code);
    }
}

} // namespace reference
