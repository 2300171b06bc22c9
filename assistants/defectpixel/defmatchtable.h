#pragma once

#include "defpixlist.h"

#include <QList>
#include <QStringList>

#include <vector>

class QSettings;

// The DefMatch table: 5x5 neighbourhood masks with the correction code that a defect gets when
// its neighbourhood matches, as the user keeps them in "deffmatch.ini".
//
// An entry is six string lists: five mask rows (top first; each cell 1 = must be a defect,
// 0 = must be good, -1 or anything not a number = either) and the code in its first string.
class DefMatchTable
{
public:
    using Entry = QList<QStringList>;

    // The sensor size whose borders count as defects in a neighbourhood.
    static constexpr uint32_t kSensorWidth = 1280;
    static constexpr uint32_t kSensorHeight = 1024;

    // Replaces the table with the groups of `settings`, in the order it lists them, each group's
    // six keys in its order. A group with other than six keys, or a file that QSettings cannot
    // read safely (RVKSettingsFile), empties the table and gives false. So does a table without
    // a group that can give a code (a missing, empty or foreign file lists none). A null settings
    // object leaves the table as it is.
    bool read(QSettings* settings);

    // The code of the first entry that `pattern` (1 = defect or outside the sensor, 0 = good;
    // row dy + 2, column dx + 2) matches; -1 when none matches or its code is not a number.
    int match(const int pattern[5][5]) const;

    // The pattern of defect `index` among the first `count` of `list`: the positions outside a
    // sensor of kSensorWidth x kSensorHeight (from the defect's own coordinates only) and the
    // listed defects around it, the defect itself included.
    static void neighbourhood(const t_defpix* list, unsigned count, unsigned index,
                              int pattern[5][5]);

    // Gives each of the first `count` defects the code of its neighbourhood among all of them;
    // a defect whose neighbourhood matches no entry keeps its type.
    void classify(t_defpix* list, unsigned count) const;

    const QList<Entry>& entries() const { return table; }
    bool isEmpty() const { return table.isEmpty(); }

private:
    // An entry with its cells and code as numbers, so that a classification converts the
    // table's strings once rather than for every defect. Cell i is row i / 5, column i % 5.
    struct Mask
    {
        int cells[25] = {};
        uint32_t care = 0;  // the cells that must equal cells[i]
        uint32_t ones = 0;  // the cells that must be 1
        bool binary = true; // every cell in `care` asks for 0 or 1
        int code = -1;
    };

    // The entries that can match at all, in table order.
    std::vector<Mask> masks() const;
    // The code of the first mask that the pattern (a bit per cell) matches; -1 for none.
    static int firstMatch(const std::vector<Mask>& masks, uint32_t pattern);
    // The pattern of a defect at (x, y) among the listed positions, a bit per cell.
    static uint32_t patternAt(const DefPixPositions& listed, uint32_t x, uint32_t y);

    QList<Entry> table;
};
