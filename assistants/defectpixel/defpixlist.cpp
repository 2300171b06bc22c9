/*
 * Keeps fixed-capacity lists of t_defpix and builds them from the threshold masks. defpix_add
 * appends a position only once; it finds duplicates either by a linear defpix_avail search or
 * through a DefPixPositions set that the caller keeps alongside the list. scanDefectMasks lists,
 * in row-major order, each pixel marked in the dark or the bright mask, up to the capacity.
 * generatedMapCutText words what the capacity left out.
 */
#include "defpixlist.h"

#include "defectpixelparams.h"

#include <QCoreApplication>

#include <algorithm>

bool defpix_avail(const t_defpix* list, unsigned count, unsigned x, unsigned y)
{
    if (!list)
        return false;
    for (unsigned i = 0; i < count; ++i) {
        if (list[i].x == x && list[i].y == y)
            return true;
    }
    return false;
}

bool defpix_add(t_defpix* list, unsigned x, unsigned y, unsigned type, unsigned& count,
                unsigned capacity)
{
    // A full list refuses even a position it already holds, because capacity is tested before the
    // search.
    if (!list || count >= capacity)
        return false;
    // A duplicate counts as success and leaves the count unchanged.
    if (defpix_avail(list, count, x, y))
        return true;
    list[count] = t_defpix{x, y, type};
    ++count;
    return true;
}

bool defpix_add(t_defpix* list, unsigned x, unsigned y, unsigned type, unsigned& count,
                unsigned capacity, DefPixPositions& listed)
{
    if (!list || count >= capacity)
        return false;
    // A refused insert means the set already holds the position, so the list stays as it is.
    if (!listed.insert(x, y))
        return true;
    list[count] = t_defpix{x, y, type};
    ++count;
    return true;
}

DefPixPositions defpix_positions(const t_defpix* list, unsigned count, size_t expected)
{
    // The set is sized for the listed positions plus `expected` later insertions.
    DefPixPositions positions((list ? count : 0) + expected);
    for (unsigned i = 0; list && i < count; ++i)
        positions.insert(list[i].x, list[i].y);
    return positions;
}

namespace {

// Row y of a set's mask, null where it has none.
const uint8_t* maskRow(const DefectPixelParams* set, uint32_t y)
{
    // A missing set, a set without a mask, or a row past the mask's height gives null, so a
    // smaller mask only covers its own rows.
    if (!set || !set->mask() || y >= set->maskHeight())
        return nullptr;
    return set->mask() + size_t(y) * set->maskWidth();
}

} // namespace

unsigned scanDefectMasks(const DefectPixelParams* dark, const DefectPixelParams* bright,
                         uint32_t width, uint32_t height, t_defpix* list, unsigned& count,
                         unsigned capacity)
{
    // The list is rebuilt from scratch on each scan.
    count = 0;
    if (!list)
        return 0;
    // Each width is clamped to both the scan and the mask, so no read runs past a mask row.
    const uint32_t darkWidth = dark ? std::min(width, dark->maskWidth()) : 0;
    const uint32_t brightWidth = bright ? std::min(width, bright->maskWidth()) : 0;
    unsigned dropped = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* darkRow = maskRow(dark, y);
        const uint8_t* brightRow = maskRow(bright, y);
        for (uint32_t x = 0; x < width; ++x) {
            const bool marked = (darkRow && x < darkWidth && darkRow[x])
                || (brightRow && x < brightWidth && brightRow[x]);
            if (!marked)
                continue;
            // Each pixel is visited once, so no position is listed twice: no search needed.
            if (count < capacity)
                list[count++] = t_defpix{x, y, 0};
            else
                ++dropped;
        }
    }
    // The number of marked pixels past the capacity: with capacity 100 and 130 marked, count is
    // 100 and 30 is returned.
    return dropped;
}

QString generatedMapCutText(unsigned kept, unsigned leftOut, unsigned capacity)
{
    const char* const context = "RVKDefectPixelCorrection";
    // A map that takes nothing is worth a word even when nothing was found: no upload can help.
    if (capacity == 0 && leftOut == 0)
        return QCoreApplication::translate(
            context, "Generate Map: the camera's map takes no defect pixels.");
    if (capacity == 0)
        return QCoreApplication::translate(context,
                                           "Generate Map: the camera's map takes no defect "
                                           "pixels; the %1 defect pixels found were left out.")
            .arg(leftOut);
    // Nothing was left out and the map takes some pixels, so there is nothing to report.
    if (leftOut == 0)
        return QString();
    // kept 100, leftOut 30 and capacity 100 give "only 100 of the 130 …, 30 left out. The camera's
    // map takes 100." The sum uses qulonglong so that it cannot wrap.
    return QCoreApplication::translate(context,
                                       "Generate Map: only %1 of the %2 defect pixels found are "
                                       "in the map, %3 left out.")
               .arg(kept)
               .arg(qulonglong(kept) + leftOut)
               .arg(leftOut)
        + QCoreApplication::translate(context, " The camera's map takes %1.").arg(capacity);
}
