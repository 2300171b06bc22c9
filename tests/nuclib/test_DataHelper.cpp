/*
 * Checks that DataHelper appends 8- to 64-bit integers in the byte order chosen at construction:
 * false puts the least significant byte first and true the most significant. It also checks that
 * append copies a whole vector or an iterator range, and that the read functions decode at a byte
 * offset in the helper's own order.
 */
#include "DataHelper.h"

#include <gtest/gtest.h>

using CRV::DPC::DataHelper;
using Bytes = std::vector<uint8_t>;

TEST(DataHelper, LittleEndianAppends)
{
    DataHelper buffer(false);
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_TRUE(buffer.getData().empty());
    buffer.pushBack16(0x1234);
    buffer.pushBack32(12);
    // 0x0200000000000007 comes out as 07, then six zero bytes, then 02, because the low byte goes
    // first across all eight bytes.
    buffer.pushBack64(0x0200000000000007ull);
    // Written low byte first, 0x31595450 gives the bytes 0x50 0x59 0x54 0x31, which the expected
    // vector spells as the characters 'P', 'T', 'Y', '1'.
    buffer.pushBack32(0x31595450);
    EXPECT_EQ(buffer.getData(), (Bytes{0x34, 0x12, 0x0C, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0x02, 'P', 'T', 'Y', '1'}));
}

TEST(DataHelper, BigEndianAppends)
{
    DataHelper buffer(true);
    buffer.pushBack16(0x1234);
    buffer.pushBack32(0x31595450);
    EXPECT_EQ(buffer.getData(), (Bytes{0x12, 0x34, 0x31, 0x59, 0x54, 0x50}));
}

TEST(DataHelper, AppendsAndSizes)
{
    DataHelper buffer(false);
    const Bytes empty;
    buffer.append(empty);
    buffer.append(empty, empty.begin(), empty.end());
    EXPECT_EQ(buffer.getSize(), 0u);
    buffer.pushBack8(1);
    buffer.pushBack16(2);
    buffer.pushBack32(3);
    EXPECT_EQ(buffer.getSize(), 7u);
    const Bytes more{9, 8, 7, 6};
    // The range skips the first and last elements of more, so only 8 and 7 are added before the
    // whole vector follows.
    buffer.append(more, more.begin() + 1, more.end() - 1);
    buffer.append(more);
    EXPECT_EQ(buffer.getData(), (Bytes{1, 2, 0, 3, 0, 0, 0, 8, 7, 9, 8, 7, 6}));
    EXPECT_EQ(buffer.getSize(), 13u);
}

TEST(DataHelper, ReadsInItsOwnByteOrder)
{
    const DataHelper little(Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, false);
    EXPECT_EQ(little.read8(1), 0x02);
    EXPECT_EQ(little.read16(0), 0x0201);
    EXPECT_EQ(little.read32(4), 0x08070605u);
    EXPECT_EQ(little.read64(0), 0x0807060504030201ull);
    const DataHelper big(Bytes{0x01, 0x02, 0x03, 0x04}, true);
    EXPECT_EQ(big.read32(0), 0x01020304u);
}
