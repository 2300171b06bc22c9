/*
 * Tests the defect list helpers: adding positions to a fixed-capacity list that skips repeats,
 * scanning dark and bright threshold masks into such a list, the text said when a scan is cut at
 * the map's capacity, and the position set used for repeat checks and 5 x 5 window queries. Inputs
 * are built by hand or from seeded generators, so every run repeats exactly. The set test checks
 * each answer against a std::set fed the same positions.
 */
#include "defectpixelparams.h"
#include "defpixlist.h"

#include <gtest/gtest.h>

#include <QImage>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

TEST(DefectList, AddsNewPositionsInOrderAndSkipsListedOnes)
{
    // Four slots and count 0: each new position goes to list[count] and raises count. A repeat
    // also returns true but changes nothing.
    std::vector<t_defpix> list(4, t_defpix{0, 0, 0});
    unsigned count = 0;
    EXPECT_TRUE(defpix_add(list.data(), 3, 5, 0, count, 4));
    EXPECT_TRUE(defpix_add(list.data(), 5, 3, 7, count, 4));
    // Same position with another type: listed once, the first type kept.
    EXPECT_TRUE(defpix_add(list.data(), 3, 5, 9, count, 4));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[0].x, 3u);
    EXPECT_EQ(list[0].y, 5u);
    EXPECT_EQ(list[0].type, 0u);
    EXPECT_EQ(list[1].type, 7u);
    // Only (5, 3) and (3, 5) were added, so (5, 5) is not listed.
    EXPECT_TRUE(defpix_avail(list.data(), count, 5, 3));
    EXPECT_FALSE(defpix_avail(list.data(), count, 5, 5));
    // Only the first `count` entries are searched.
    EXPECT_FALSE(defpix_avail(list.data(), 1, 5, 3));
}

TEST(DefectList, FullOrMissingListRefusesAndKeepsTheCount)
{
    std::vector<t_defpix> list(2, t_defpix{0, 0, 0});
    unsigned count = 0;
    EXPECT_TRUE(defpix_add(list.data(), 1, 1, 0, count, 2));
    EXPECT_TRUE(defpix_add(list.data(), 2, 1, 0, count, 2));
    // Capacity 2 is reached after two adds, so the third is refused and neither count nor list[1]
    // moves.
    EXPECT_FALSE(defpix_add(list.data(), 3, 1, 0, count, 2));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list[1].x, 2u);

    unsigned none = 0;
    // A null list is refused before count is touched, and a null list or a count of 0 holds no
    // position.
    EXPECT_FALSE(defpix_add(nullptr, 1, 1, 0, none, 10));
    EXPECT_EQ(none, 0u);
    EXPECT_FALSE(defpix_avail(nullptr, 5, 1, 1));
    EXPECT_FALSE(defpix_avail(list.data(), 0, 1, 1));
}

TEST(DefectScan, ListsDarkThenBrightMarksRowMajorOnceUpToTheCapacity)
{
    QImage dark(40, 30, QImage::Format_Grayscale8);
    dark.fill(100u);
    QImage bright = dark.copy();
    // Both images are flat at 100; scanLine(y)[x] sets row y, column x. The dark image differs at
    // (1, 2) and (30, 0), the bright one at (30, 0) and (35, 20).
    dark.scanLine(2)[1] = 200;     // (1, 2) dark only
    dark.scanLine(0)[30] = 0;      // (30, 0) in both
    bright.scanLine(0)[30] = 250;
    bright.scanLine(20)[35] = 250; // (35, 20) bright only
    DefectPixelParams darkSet;
    DefectPixelParams brightSet;
    darkSet.absThreshold = 16;
    brightSet.relThresholdPercent = 12;
    // The masks come from localThreshold, so it has to run before scanDefectMasks; the set at the
    // end of the test shows what happens without it.
    ASSERT_TRUE(darkSet.localThreshold(dark, true));
    ASSERT_TRUE(brightSet.localThreshold(bright, false));

    struct Case
    {
        const char* what;
        const DefectPixelParams* dark;
        const DefectPixelParams* bright;
        unsigned capacity;
        std::vector<std::pair<uint32_t, uint32_t>> listed;
        unsigned dropped;
    };
    // Dark hits come before bright ones, each in row order, so (30, 0) from row 0 precedes (1, 2).
    // (30, 0) is in both masks but is listed once. With capacity 2, (35, 20) is left out and
    // returned as the one dropped.
    const Case cases[] = {
        {"both", &darkSet, &brightSet, 10, {{30, 0}, {1, 2}, {35, 20}}, 0},
        {"dark only", &darkSet, nullptr, 10, {{30, 0}, {1, 2}}, 0},
        {"bright only", nullptr, &brightSet, 10, {{30, 0}, {35, 20}}, 0},
        {"capped", &darkSet, &brightSet, 2, {{30, 0}, {1, 2}}, 1},
        {"no set", nullptr, nullptr, 10, {}, 0},
    };
    for (const Case& c : cases) {
        // The 9s and the count of 7 show that the scan starts the list again at index 0 and sets
        // count itself.
        std::vector<t_defpix> list(10, t_defpix{9, 9, 9});
        unsigned count = 7; // whatever the list held before
        EXPECT_EQ(scanDefectMasks(c.dark, c.bright, 40, 30, list.data(), count, c.capacity),
                  c.dropped)
            << c.what;
        ASSERT_EQ(count, c.listed.size()) << c.what;
        for (unsigned i = 0; i < count; ++i) {
            EXPECT_EQ(list[i].x, c.listed[i].first) << c.what;
            EXPECT_EQ(list[i].y, c.listed[i].second) << c.what;
            EXPECT_EQ(list[i].type, 0u) << c.what;
        }
    }

    // A set whose threshold pass never ran has no mask and adds nothing.
    DefectPixelParams never;
    std::vector<t_defpix> list(4);
    unsigned count = 0;
    EXPECT_EQ(scanDefectMasks(&never, nullptr, 40, 30, list.data(), count, 4), 0u);
    EXPECT_EQ(count, 0u);
}

// A scan cut at the camera's map size, and what Generate Map then says of it.
TEST(DefectScan, ACutAtTheMapSizeIsSaid)
{
    QImage dark(64, 48, QImage::Format_Grayscale8);
    dark.fill(20u);
    // Twenty-four marks at 60 on the background of 20, spaced 8 apart: rows 4, 12, 20 and 28,
    // columns 4 to 44.
    for (int i = 0; i < 24; ++i)
        dark.scanLine(4 + 8 * (i / 6))[4 + 8 * (i % 6)] = 60;
    DefectPixelParams darkSet;
    darkSet.absThreshold = 16;
    ASSERT_TRUE(darkSet.localThreshold(dark, true));

    struct Case
    {
        unsigned capacity;
        unsigned listed;
        unsigned dropped;
        const char* said;
    };
    // Capacity 5 lists five of the 24 and drops 19, and the text gives both numbers and the
    // capacity. Capacity 0 has its own wording, and nothing is said when nothing was cut.
    const Case cases[] = {
        {24, 24, 0, ""},
        {100, 24, 0, ""},
        {5, 5, 19,
         "Generate Map: only 5 of the 24 defect pixels found are in the map, 19 left out. "
         "The camera's map takes 5."},
        {23, 23, 1,
         "Generate Map: only 23 of the 24 defect pixels found are in the map, 1 left out. "
         "The camera's map takes 23."},
        {0, 0, 24,
         "Generate Map: the camera's map takes no defect pixels; the 24 defect pixels found were "
         "left out."},
    };
    for (const Case& c : cases) {
        std::vector<t_defpix> list(24);
        unsigned count = 0;
        const unsigned dropped =
            scanDefectMasks(&darkSet, nullptr, 64, 48, list.data(), count, c.capacity);
        EXPECT_EQ(count, c.listed) << c.capacity;
        EXPECT_EQ(dropped, c.dropped) << c.capacity;
        EXPECT_EQ(generatedMapCutText(count, dropped, c.capacity).toStdString(),
                  std::string(c.said))
            << c.capacity;
    }
    // A map that takes nothing is said also when nothing was found.
    EXPECT_EQ(generatedMapCutText(0, 0, 0).toStdString(),
              "Generate Map: the camera's map takes no defect pixels.");
    EXPECT_TRUE(generatedMapCutText(0, 0, 5).isEmpty());
}

TEST(DefectPositions, HoldsEachPositionOnceAsAnOrderedSetWould)
{
    // Positions from a small square (many repeats) and the corners of the coordinate range; the
    // set grows many times on the way.
    std::mt19937 rng(17);
    // std::set::insert reports true only for a new pair, so insert must return true exactly on a
    // first sighting and size must follow the set.
    DefPixPositions positions;
    std::set<std::pair<uint32_t, uint32_t>> expected;
    // The ends of the uint32_t range, so that windows near them show whether offsets wrap.
    const uint32_t far[] = {0, 1, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int i = 0; i < 200000; ++i) {
        const bool corner = rng() % 50 == 0;
        const uint32_t x = corner ? far[rng() % 4] : rng() % 600;
        const uint32_t y = corner ? far[rng() % 4] : rng() % 600;
        const bool fresh = expected.insert({x, y}).second;
        ASSERT_EQ(positions.insert(x, y), fresh) << x << "," << y;
        ASSERT_EQ(positions.size(), expected.size());
    }
    for (uint32_t x : {0u, 1u, 599u, 600u, 0xFFFFFFFEu, 0xFFFFFFFFu})
        for (uint32_t y : {0u, 1u, 599u, 600u, 0xFFFFFFFEu, 0xFFFFFFFFu})
            EXPECT_EQ(positions.contains(x, y), expected.count({x, y}) == 1) << x << "," << y;

    // The 5 x 5 window around a position, also where it reaches past the coordinate range.
    for (int i = 0; i < 2000; ++i) {
        const bool corner = i % 10 == 0;
        const uint32_t x = corner ? far[rng() % 4] : rng() % 610;
        const uint32_t y = corner ? far[rng() % 4] : rng() % 610;
        // Bit (dy + 2) * 5 + (dx + 2) is set for each listed position in the window, row by row
        // from the top left. The centre is bit 12 and (x + 2, y + 2) is bit 24. Offsets below 0 or
        // above 2^32 - 1 are skipped, not wrapped.
        uint32_t window = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int64_t px = int64_t(x) + dx;
                const int64_t py = int64_t(y) + dy;
                if (px >= 0 && py >= 0 && px <= 0xFFFFFFFFll && py <= 0xFFFFFFFFll
                    && expected.count({uint32_t(px), uint32_t(py)}))
                    window |= 1u << ((dy + 2) * 5 + dx + 2);
            }
        ASSERT_EQ(positions.around(x, y), window) << x << "," << y;
    }

    DefPixPositions empty;
    EXPECT_EQ(empty.around(0, 0), 0u);
    EXPECT_FALSE(empty.contains(0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_FALSE(empty.contains(0, 0));
    EXPECT_EQ(empty.size(), 0u);
}

TEST(DefectList, TheSetKeepingAddSkipsWhatTheListHolds)
{
    std::vector<t_defpix> list(3, t_defpix{0, 0, 0});
    list[0] = {4, 4, 1};
    unsigned count = 1;
    // The set is built from the entries already listed and must go with every later add, so that
    // it stays in step with the list.
    DefPixPositions listed = defpix_positions(list.data(), count);
    EXPECT_TRUE(defpix_add(list.data(), 4, 4, 2, count, 3, listed));
    EXPECT_TRUE(defpix_add(list.data(), 5, 4, 3, count, 3, listed));
    EXPECT_TRUE(defpix_add(list.data(), 6, 4, 4, count, 3, listed));
    // Full: refused, also for a position it holds.
    EXPECT_FALSE(defpix_add(list.data(), 7, 4, 5, count, 3, listed));
    EXPECT_FALSE(defpix_add(list.data(), 4, 4, 5, count, 3, listed));
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(list[0].type, 1u);
    EXPECT_EQ(list[1].x, 5u);
    EXPECT_EQ(list[2].x, 6u);
    unsigned none = 0;
    // The set overload also refuses a null list, and a null list gives an empty set whatever the
    // count.
    EXPECT_FALSE(defpix_add(nullptr, 1, 1, 0, none, 10, listed));
    EXPECT_EQ(defpix_positions(nullptr, 5).size(), 0u);
}
