#include "defmatchtable.h"

#include "rvsettingsfile.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cstdint>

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

// The pattern's bits are cell (row dy + 2, column dx + 2) at bit row * 5 + column.
uint32_t columnBits(int column)
{
    return 0x108421u << column; // bits 0, 5, 10, 15 and 20: one in each row
}

uint32_t rowBits(int row)
{
    return 0x1Fu << (row * 5);
}

// The lines (columns or rows) of the pattern beyond the sensor's edges, for a defect at
// `at` of 0 to `last`: two lines at either edge, one next to it.
uint32_t edgeBits(uint32_t at, uint32_t last, uint32_t (*line)(int))
{
    if (at == 0)
        return line(0) | line(1);
    if (at == 1)
        return line(0);
    if (at == last - 1)
        return line(4);
    if (at == last)
        return line(3) | line(4);
    return 0;
}

// The positions of the 5x5 pattern that lie outside the sensor, by the defect's own
// coordinates.
uint32_t borderBits(uint32_t x, uint32_t y)
{
    return edgeBits(x, DefMatchTable::kSensorWidth - 1, columnBits)
        | edgeBits(y, DefMatchTable::kSensorHeight - 1, rowBits);
}

} // namespace

bool DefMatchTable::read(QSettings* settings)
{
    if (!settings)
        return true;
    table.clear();
    // The sync re-reads a file edited since, and the listing decodes it: one that QSettings cannot
    // read safely gives no table (the settings store resets it at the next start).
    if (!RVKSettingsFile::isUsable(settings->fileName()))
        return false;
    RVKSettingsFile::reread(*settings);
    const QStringList groups = settings->childGroups();
    for (const QString& group : groups) {
        settings->beginGroup(group);
        const QStringList keys = settings->childKeys();
        if (keys.size() != 6) {
            settings->endGroup();
            table.clear();
            return false;
        }
        Entry entry;
        for (const QString& key : keys)
            entry.append(valueList(settings->value(key)));
        table.append(entry);
        settings->endGroup();
    }
    // A table that classifies nothing is no table, whatever made it so.
    const std::vector<Mask> compiled = masks();
    return std::any_of(compiled.begin(), compiled.end(),
                       [](const Mask& mask) { return mask.binary && mask.code >= 0; });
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

uint32_t DefMatchTable::patternAt(const DefPixPositions& listed, uint32_t x, uint32_t y)
{
    return borderBits(x, y) | listed.around(x, y);
}

void DefMatchTable::neighbourhood(const t_defpix* list, unsigned count, unsigned index,
                                  int pattern[5][5])
{
    const uint32_t bits = patternAt(defpix_positions(list, count), list[index].x, list[index].y);
    for (int cell = 0; cell < 25; ++cell)
        pattern[cell / 5][cell % 5] = (bits >> cell) & 1;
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
        if (i + 16 < count)
            listed.prefetchAround(list[i + 16].x, list[i + 16].y);
        const int code = firstMatch(compiled, patternAt(listed, list[i].x, list[i].y));
        if (code >= 0)
            list[i].type = uint32_t(code);
    }
}
