#include "defpixlist.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DefectList, AddsNewPositionsInOrderAndSkipsListedOnes)
{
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
    EXPECT_FALSE(defpix_add(list.data(), 3, 1, 0, count, 2));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list[1].x, 2u);

    unsigned none = 0;
    EXPECT_FALSE(defpix_add(nullptr, 1, 1, 0, none, 10));
    EXPECT_EQ(none, 0u);
    EXPECT_FALSE(defpix_avail(nullptr, 5, 1, 1));
    EXPECT_FALSE(defpix_avail(list.data(), 0, 1, 1));
}
