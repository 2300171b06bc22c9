#include "defmatchtable.h"

#include <QSettings>
#include <QVariant>

#include <cstdint>
#include <cstring>

namespace {

// A key's value as its list of strings. A value written in this run as a single number (the
// code, when the settings store has just made the file) is a one-element list, as it is when
// read back from the file later.
QStringList valueList(const QVariant& value)
{
    if (value.type() == QVariant::StringList || value.type() == QVariant::List)
        return value.toStringList();
    if (!value.isValid())
        return {};
    return {value.toString()};
}

// Marks the positions of the 5x5 pattern that lie outside the sensor, by the defect's own
// coordinates.
void markBorders(uint32_t x, uint32_t y, int pattern[5][5])
{
    const uint32_t lastX = DefMatchTable::kSensorWidth - 1;
    const uint32_t lastY = DefMatchTable::kSensorHeight - 1;
    for (int i = 0; i < 5; ++i) {
        if (x == 0)
            pattern[i][0] = pattern[i][1] = 1;
        else if (x == 1)
            pattern[i][0] = 1;
        else if (x == lastX - 1)
            pattern[i][4] = 1;
        else if (x == lastX)
            pattern[i][3] = pattern[i][4] = 1;
        if (y == 0)
            pattern[0][i] = pattern[1][i] = 1;
        else if (y == 1)
            pattern[0][i] = 1;
        else if (y == lastY - 1)
            pattern[4][i] = 1;
        else if (y == lastY)
            pattern[3][i] = pattern[4][i] = 1;
    }
}

} // namespace

void DefMatchTable::read(QSettings* settings)
{
    if (!settings)
        return;
    settings->sync();
    table.clear();
    const QStringList groups = settings->childGroups();
    for (const QString& group : groups) {
        settings->beginGroup(group);
        const QStringList keys = settings->childKeys();
        if (keys.size() != 6) {
            settings->endGroup();
            table.clear();
            return;
        }
        Entry entry;
        for (const QString& key : keys)
            entry.append(valueList(settings->value(key)));
        table.append(entry);
        settings->endGroup();
    }
}

std::vector<DefMatchTable::Mask> DefMatchTable::masks() const
{
    std::vector<Mask> result;
    for (const Entry& entry : table) {
        if (entry.size() < 6)
            continue;
        Mask mask;
        bool complete = true;
        for (int row = 0; row < 5 && complete; ++row) {
            const QStringList& cells = entry[row];
            complete = cells.size() >= 5;
            for (int column = 0; complete && column < 5; ++column) {
                bool isNumber = false;
                const int cell = cells[column].toInt(&isNumber, 10);
                if (!isNumber || cell == -1)
                    continue; // either
                const int i = row * 5 + column;
                mask.cells[i] = cell;
                mask.care |= 1u << i;
                if (cell == 1)
                    mask.ones |= 1u << i;
                else if (cell != 0)
                    mask.binary = false;
            }
        }
        if (!complete)
            continue; // a row of fewer than five cells never matches
        if (!entry[5].isEmpty()) {
            bool isNumber = false;
            const int code = entry[5].first().toInt(&isNumber, 10);
            mask.code = isNumber ? code : -1;
        }
        result.push_back(mask);
    }
    return result;
}

int DefMatchTable::firstMatch(const std::vector<Mask>& masks, uint32_t pattern)
{
    for (const Mask& mask : masks) {
        if (mask.binary && (pattern & mask.care) == mask.ones)
            return mask.code;
    }
    return -1;
}

int DefMatchTable::match(const int pattern[5][5]) const
{
    for (const Mask& mask : masks()) {
        bool matches = true;
        for (int i = 0; i < 25 && matches; ++i)
            matches = !(mask.care & (1u << i)) || mask.cells[i] == pattern[i / 5][i % 5];
        if (matches)
            return mask.code;
    }
    return -1;
}

void DefMatchTable::patternAt(const DefPixPositions& listed, uint32_t x, uint32_t y,
                              int pattern[5][5])
{
    std::memset(pattern, 0, sizeof(int) * 25);
    markBorders(x, y, pattern);
    for (int dy = -2; dy <= 2; ++dy) {
        // In 64 bits, so that positions near 0 or near the largest coordinate never wrap into
        // the neighbourhood.
        const int64_t ny = int64_t(y) + dy;
        if (ny < 0 || ny > int64_t(UINT32_MAX))
            continue;
        for (int dx = -2; dx <= 2; ++dx) {
            const int64_t nx = int64_t(x) + dx;
            if (nx >= 0 && nx <= int64_t(UINT32_MAX) && listed.contains(uint32_t(nx), uint32_t(ny)))
                pattern[dy + 2][dx + 2] = 1;
        }
    }
}

void DefMatchTable::neighbourhood(const t_defpix* list, unsigned count, unsigned index,
                                  int pattern[5][5])
{
    patternAt(defpix_positions(list, count), list[index].x, list[index].y, pattern);
}

void DefMatchTable::classify(t_defpix* list, unsigned count) const
{
    if (!list || count == 0)
        return;
    const std::vector<Mask> compiled = masks();
    if (compiled.empty())
        return; // nothing can match: every type stays
    const DefPixPositions listed = defpix_positions(list, count);
    for (unsigned i = 0; i < count; ++i) {
        int pattern[5][5];
        patternAt(listed, list[i].x, list[i].y, pattern);
        uint32_t bits = 0;
        for (int cell = 0; cell < 25; ++cell)
            bits |= uint32_t(pattern[cell / 5][cell % 5] != 0) << cell;
        const int code = firstMatch(compiled, bits);
        if (code >= 0)
            list[i].type = uint32_t(code);
    }
}
