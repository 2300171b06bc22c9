/*
 * Checks the packing of defect map register words: entry addresses and X/Y words, block words
 * whose layout and accepted defect types depend on a camera revision, and the byte order a word
 * takes for a big-endian camera. Each test compares helper results with fixed expected words and,
 * where a word is read back, checks that the fields survive the round trip.
 */
#include <defectmapregisters.h>

#include <gtest/gtest.h>

namespace Reg = Rovik::DefectMapRegisters;

TEST(DefectMapRegisters, EntryWordsHoldXLowAndYHigh) {
    // Entries are four bytes apart: index 3 lies 0xC past index 0.
    EXPECT_EQ(Reg::entryAddress(0), 0x10025000u);
    EXPECT_EQ(Reg::entryAddress(3), 0x1002500Cu);
    const uint32_t word = Reg::entryWord(0x1234, 0xABCD);
    // X fills the low 16 bits and Y the high 16 bits, so 0x1234 and 0xABCD give 0xABCD1234.
    EXPECT_EQ(word, 0xABCD1234u);
    EXPECT_EQ(Reg::entryX(word), 0x1234u);
    EXPECT_EQ(Reg::entryY(word), 0xABCDu);
    // The largest real coordinates must still differ from the empty-entry marker.
    EXPECT_NE(Reg::entryWord(0xFFFE, 0xFFFF), Reg::kNoEntry);
}

// Each revision takes its own set of types. Revision 4 takes 100, 111 and 113 but not 99 or 0.
// Revision 3 takes 0 to 3 only. Revision -1 takes type 0 and packs 640 and 480 as 0x01E00280.
TEST(DefectMapRegisters, BlockWordsByRevision) {
    const struct {
        int revision;
        uint32_t x, y;
        uint32_t type;
        bool taken;
        uint32_t word;
    } cases[] = {
        {4, 5, 7, 111, true, 0xB001C005u},
        {4, 16383, 0, 113, true, 0xD0003FFFu},
        {4, 5, 7, 100, true, 0x0001C005u},
        {4, 5, 7, 99, false, 0},
        {4, 5, 7, 0, false, 0},
        {3, 5, 7, 0, true, 0x00070005u},
        {3, 5, 7, 3, true, 0x00070005u},
        {3, 5, 7, 4, false, 0},
        {3, 5, 7, 111, false, 0},
        // Types are unsigned: no type of 2^31 or more is a plain one.
        {3, 5, 7, 0x80000000u, false, 0},
        {3, 5, 7, 0xFFFFFFFFu, false, 0},
        {-1, 640, 480, 0, true, 0x01E00280u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "revision " << c.revision << " type " << c.type);
        EXPECT_EQ(Reg::blockTakes(c.revision, c.type), c.taken);
        if (c.taken) {
            EXPECT_EQ(Reg::blockWord(c.revision, c.x, c.y, c.type), c.word);
            const Reg::BlockEntry entry = Reg::blockEntry(c.revision, c.word);
            EXPECT_EQ(entry.x, c.x);
            EXPECT_EQ(entry.y, c.y);
            // Only the typed revision stores the type, so others read back 0. With revision 3,
            // type 3 yields the same word as type 0.
            EXPECT_EQ(entry.type, c.revision == Reg::kTypedRevision ? c.type : 0u);
        }
    }
}

TEST(DefectMapRegisters, CameraOrderSwapsOnlyForBigEndian) {
    EXPECT_EQ(Reg::cameraOrder(0x11223344u, false), 0x11223344u);
    EXPECT_EQ(Reg::cameraOrder(0x11223344u, true), 0x44332211u);
    // Swapping twice restores the word.
    EXPECT_EQ(Reg::cameraOrder(Reg::cameraOrder(0xB001C005u, true), true), 0xB001C005u);
}
