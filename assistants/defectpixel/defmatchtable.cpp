#include "defmatchtable.h"

#include "rvsettingsfile.h"

#include <QSettings>
#include <QVariant>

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
    table.clear();
    // The sync re-reads a file edited since, and the listing decodes it: one that QSettings cannot
    // read safely gives no table (the settings store resets it at the next start).
    if (!RVKSettingsFile::isUsable(settings->fileName()))
        return;
    settings->sync();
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

int DefMatchTable::match(const int pattern[5][5]) const
{
    for (const Entry& entry : table) {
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

void DefMatchTable::neighbourhood(const t_defpix* list, unsigned count, unsigned index,
                                  int pattern[5][5])
{
    std::memset(pattern, 0, sizeof(int) * 25);
    const t_defpix& e = list[index];
    markBorders(e.x, e.y, pattern);
    for (unsigned j = 0; j < count; ++j) {
        // Widened, so that coordinates far apart never wrap into the neighbourhood.
        const int64_t dx = int64_t(list[j].x) - int64_t(e.x);
        const int64_t dy = int64_t(list[j].y) - int64_t(e.y);
        if (dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)
            pattern[dy + 2][dx + 2] = 1;
    }
}

void DefMatchTable::classify(t_defpix* list, unsigned count) const
{
    if (!list || count == 0)
        return;
    for (unsigned i = 0; i < count; ++i) {
        int pattern[5][5];
        neighbourhood(list, count, i, pattern);
        const int code = match(pattern);
        if (code >= 0)
            list[i].type = uint32_t(code);
    }
}
