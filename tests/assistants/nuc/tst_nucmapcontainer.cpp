/*
 * Pins down the byte layout of the two map containers: the generated map (32 header bytes, then
 * two bytes per pixel) and the user map (60 header bytes, an info chunk and a map chunk). It also
 * covers the 32-bit word sum, the chunk ids accepted as NUC maps, the faults checkNucMapFile
 * reports, and the size limits of the builders. Expected bytes are written out with local
 * little-endian helpers rather than with the builders themselves, so a change to the format shows
 * as a byte mismatch. Generated maps come out with a zero word sum, while a user map leaves its
 * checksum field at zero. Sizes that do not fit the 32-bit size field, or that memory cannot
 * serve, come back as an empty buffer or a zero size.
 */
#include "AllocationFault.h"
#include "chunkcontainer.h"
#include "nucmapcontainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
// Assembles a little-endian 32-bit field from four bytes. operator[] is not bounds-checked, so
// offset + 3 must lie inside the buffer.
uint32_t u32At(const std::vector<unsigned char>& b, size_t offset)
{
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16
        | uint32_t(b[offset + 3]) << 24;
}
// Reads one little-endian 16-bit map word, low byte first.
uint16_t u16At(const std::vector<unsigned char>& b, size_t offset)
{
    return uint16_t(b[offset] | b[offset + 1] << 8);
}
} // namespace

TEST(MapContainer, WorkedExamplesComeOutByteForByte)
{
    // One-row maps whose words all carry a single value, together with the checksum field the
    // builder must write for them.
    struct Case
    {
        uint32_t width;
        uint16_t word;
        uint32_t checksum;
    };
    // Width 3 gives an odd word count, so its 38-byte buffer ends in a half word rather than a
    // whole 32-bit word.
    const Case cases[] = {{2, 0x0000, 0xE0A931C4u}, {3, 0x0400, 0xDCA929BFu}};
    for (const Case& c : cases) {
        const std::vector<uint16_t> words(c.width, c.word);
        // Chunk id 0x2001 and height 1, so N equals the width: width 2 makes 2 x 2 + 32 = 36 bytes
        // in all and a chunk size of 24.
        const auto b = buildMapContainerBuffer(0x2001, c.width, 1, words);
        const size_t n = c.width;
        ASSERT_EQ(b.size(), 2 * n + 32);
        std::vector<unsigned char> expected;
        auto put = [&expected](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                expected.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        // The eight header fields in order: the fixed leading word, the total size, the checksum,
        // the chunk id, the chunk size (the total less the first 12 bytes), the width, the height
        // and a zero word. The map words follow, low byte first.
        put(0x1F56ADFC);
        put(uint32_t(2 * n + 32));
        put(c.checksum);
        put(0x2001);
        put(uint32_t(2 * n + 20));
        put(c.width);
        put(1);
        put(0);
        for (size_t i = 0; i < n; ++i) {
            expected.push_back(static_cast<unsigned char>(c.word));
            expected.push_back(static_cast<unsigned char>(c.word >> 8));
        }
        // The whole buffer is compared, so any field out of place shows as a mismatch.
        EXPECT_EQ(b, expected) << "width " << c.width;
        // Whatever the words, the checksum field brings the 32-bit word sum of the whole buffer to
        // zero.
        EXPECT_EQ(containerWordSum(b), 0u);
    }
}

// Two builds that differ only in chunk id must differ only in the checksum and the chunk id
// fields.
TEST(MapContainer, ChunkIdChangesOnlyTheIdAndTheChecksum)
{
    const std::vector<uint16_t> words = {0x1234, 0xFFFF, 0x0001, 0x8000, 0x2600};
    const auto a = buildMapContainerBuffer(0x2001, 5, 1, words);
    const auto b = buildMapContainerBuffer(0x2004, 5, 1, words);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a.size() % 4, 2u); // odd N: the last word enters the sum as a 16-bit remainder
    for (size_t i = 0; i < a.size(); ++i) {
        // Bytes 8 to 11 hold the checksum and bytes 12 to 15 the chunk id; every other byte must
        // match.
        if ((i >= 8 && i < 16))
            continue;
        EXPECT_EQ(a[i], b[i]) << "offset " << i;
    }
    EXPECT_EQ(u32At(b, 12), 0x2004u);
    // The checksum changes with the id, so that both buffers still sum to zero, as the next two
    // checks show.
    EXPECT_NE(u32At(a, 8), u32At(b, 8));
    EXPECT_EQ(containerWordSum(a), 0u);
    EXPECT_EQ(containerWordSum(b), 0u);
    EXPECT_EQ(u16At(a, 32), 0x1234);
    EXPECT_EQ(a[32], 0x34); // little-endian words
}

TEST(MapContainer, MissingMapWordsAreZeroAndTheFrameIsComplete)
{
    // An empty word list for a 4 x 2 map: the eight missing words are zeros, giving 2 x 8 + 32 =
    // 48 bytes and a chunk size of 48 - 12 = 36.
    const auto b = buildMapContainerBuffer(0x2001, 4, 2, {});
    ASSERT_EQ(b.size(), 2u * 8 + 32);
    EXPECT_EQ(b.size() % 4, 0u);
    EXPECT_EQ(u32At(b, 0), 0x1F56ADFCu);
    EXPECT_EQ(u32At(b, 4), 48u);
    EXPECT_EQ(u32At(b, 16), 36u);
    EXPECT_EQ(u32At(b, 20), 4u);
    EXPECT_EQ(u32At(b, 24), 2u);
    // From offset 28 on, the zero field and every word are zero bytes; the checksum at offset 8
    // still brings the sum to zero.
    for (size_t i = 28; i < b.size(); ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(containerWordSum(b), 0u);
}

TEST(UserMapContainer, HasTheInfoChunkTheMapChunkAndNoChecksum)
{
    const std::vector<uint16_t> words = {0x0401, 0x0402, 0x0403};
    // A 3 x 1 user map: 6 word bytes plus 60 header bytes make 66. The 28-byte info chunk 0x980
    // runs from offset 12 to 39, and the 26-byte map chunk 0x2000 runs from offset 40 to the end.
    const auto b = buildUserMapContainerBuffer(3, 1, words);
    ASSERT_EQ(b.size(), 2u * 3 + 60);
    EXPECT_EQ(u32At(b, 0), 0x1F56ADFCu);
    EXPECT_EQ(u32At(b, 4), 66u);
    // The checksum field stays zero, so unlike a generated map the word sum is not zero, as the
    // last check of this test asserts.
    EXPECT_EQ(u32At(b, 8), 0u);
    EXPECT_EQ(u32At(b, 12), 0x980u);
    EXPECT_EQ(u32At(b, 16), 28u);
    // The info chunk's body, offsets 20 to 39, is all zero bytes.
    for (size_t i = 20; i < 40; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(u32At(b, 40), 0x2000u);
    EXPECT_EQ(u32At(b, 44), 26u);
    EXPECT_EQ(u32At(b, 48), 3u);
    EXPECT_EQ(u32At(b, 52), 1u);
    EXPECT_EQ(u32At(b, 56), 0u);
    EXPECT_EQ(u16At(b, 60), 0x0401);
    // The third word sits at 60 + 2 x 2 = 64.
    EXPECT_EQ(u16At(b, 64), 0x0403);
    EXPECT_NE(containerWordSum(b), 0u);
}

TEST(NucMapChunkIds, OnlyTheFourMapIdsAreAccepted)
{
    // 0x2002 and 0x2003 lie between accepted ids yet are refused, so acceptance cannot rest on a
    // range check.
    for (uint32_t id : {0x980u, 0x2000u, 0x2001u, 0x2004u})
        EXPECT_TRUE(isNucMapChunkId(id)) << id;
    for (uint32_t id : {0u, 0x2002u, 0x2003u, 4096u, 0xFFFFFFFFu})
        EXPECT_FALSE(isNucMapChunkId(id)) << id;
}

namespace {
using Bytes = std::vector<unsigned char>;

// Overwrites four bytes in place, low byte first; the buffer must already reach offset + 3.
void putU32At(Bytes& b, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[offset + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// Reseals an edited buffer. Clearing the checksum first makes the sum cover everything else, and
// storing its negation makes the total wrap to zero: if the rest sums to 5, the field becomes
// 0xFFFFFFFB.
Bytes sealed(Bytes b)
{
    putU32At(b, 8, 0);
    putU32At(b, 8, 0u - containerWordSum(b));
    return b;
}

// Takes the buffer by value, so each case edits its own copy of the built map and the shared
// originals stay unchanged.
template <typename Change>
Bytes changed(Bytes b, Change change)
{
    change(b);
    return b;
}
} // namespace

TEST(NucMapFile, OnlyTheSlotsOwnContainerKindPasses)
{
    // Six words for a 3 x 2 map; the same words build the generated map, the 0x980 map and the
    // user map.
    const std::vector<uint16_t> words{1, 2, 3, 4, 5, 6};
    const Bytes map = buildMapContainerBuffer(0x2001, 3, 2, words);
    const Bytes map980 = buildMapContainerBuffer(0x980, 3, 2, words);
    const Bytes user = buildUserMapContainerBuffer(3, 2, words);
    const std::string text = "ShadingMap0 is not a text file\n";
    // The slot field is the chunk id the selected slot takes, 0x2001 unless a case gives another.
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool userMap;
        NucMapFault fault;
        uint32_t slot = 0x2001; // the chunk id the slot takes
    };
    // Edits to size fields are resealed, so only the size check can fail; a changed map word is
    // not resealed, so the checksum is what fails. 0x2004 is a map id of another slot and gives
    // OtherChunkId, while 0x2002 is no map id at all and gives NotAMap. A generated map in a
    // user-map slot, and the reverse, give NotAMap.
    const Case cases[] = {
        {"generated map", map, false, NucMapFault::None},
        {"generated map, chunk id 0x980", map980, false, NucMapFault::None, 0x980},
        {"generated map for another slot's chunk id", map, false, NucMapFault::OtherChunkId, 0x2004},
        {"0x980 map for a 0x2001 slot", map980, false, NucMapFault::OtherChunkId},
        {"user map", user, true, NucMapFault::None},
        {"user map, sealed", sealed(user), true, NucMapFault::None},
        {"text file", Bytes(text.begin(), text.end()), false, NucMapFault::NotAContainer},
        {"empty file", Bytes(), true, NucMapFault::NotAContainer},
        {"generated map for a user map slot", map, true, NucMapFault::NotAMap},
        {"user map for a map file slot", user, false, NucMapFault::NotAMap},
        {"size field off", changed(map, [](Bytes& b) { putU32At(b, 4, uint32_t(b.size() + 1)); }),
         false, NucMapFault::SizeMismatch},
        {"file cut short", Bytes(map.begin(), map.end() - 2), false, NucMapFault::SizeMismatch},
        {"chunk size off", sealed(changed(map, [](Bytes& b) { putU32At(b, 16, u32At(b, 16) - 2); })),
         false, NucMapFault::SizeMismatch},
        {"chunk shorter than its header",
         sealed(changed(map, [](Bytes& b) { putU32At(b, 16, 4); })), false,
         NucMapFault::SizeMismatch},
        {"map word changed", changed(map, [](Bytes& b) { b[33] ^= 1; }), false,
         NucMapFault::Checksum},
        {"user map, checksum neither 0 nor a seal",
         changed(user, [](Bytes& b) { putU32At(b, 8, 5); }), true, NucMapFault::Checksum},
        {"other chunk id", sealed(changed(map, [](Bytes& b) { putU32At(b, 12, 0x2002); })), false,
         NucMapFault::NotAMap},
        {"width not the pixel count",
         sealed(changed(map, [](Bytes& b) { putU32At(b, 20, 4); })), false, NucMapFault::NotAMap},
        {"zero height", sealed(changed(map, [](Bytes& b) { putU32At(b, 24, 0); })), false,
         NucMapFault::NotAMap},
    };
    for (const Case& c : cases) {
        const NucMapFileCheck check =
            checkNucMapFile(c.bytes.data(), c.bytes.size(), c.userMap, c.slot);
        EXPECT_EQ(check.fault, c.fault) << c.name;
        // For OtherChunkId the check must report the file's own chunk id, read here from offset
        // 12.
        if (c.fault == NucMapFault::OtherChunkId) {
            EXPECT_EQ(check.chunkId, u32At(c.bytes, 12)) << c.name; // named in the refusal
        }
        // Width and height come back as 3 and 2 when the file passes; every fault in this table
        // leaves both at zero.
        EXPECT_EQ(check.width, c.fault == NucMapFault::None ? 3u : 0u) << c.name;
        EXPECT_EQ(check.height, c.fault == NucMapFault::None ? 2u : 0u) << c.name;
    }
}

// The size field is 32 bits: a map whose container would not fit it is not built, and nothing
// is allocated for it.
TEST(NucMapContainer, AMapTooLargeForTheSizeFieldIsNotBuilt)
{
    // Generated maps take 2N + 32 bytes and user maps 2N + 60; a size beyond 0xFFFFFFFF is
    // reported as 0.
    struct Case
    {
        uint32_t width;
        uint32_t height;
        bool userMap;
        uint64_t size;
    };
    // 0x7FFFFFEF doubled is 0xFFFFFFDE, and adding 32 makes 0xFFFFFFFE; one pixel more reaches
    // 2^32. For user maps the limit is 0x7FFFFFE1, since 0xFFFFFFC2 + 60 = 0xFFFFFFFE. 65536 x
    // 65536 is 2^32 pixels, 2^33 bytes.
    const Case cases[] = {
        {3, 2, false, 44},
        {3, 2, true, 72},
        {0, 0, false, 32},
        {0x7FFFFFEFu, 1, false, 0xFFFFFFFEu}, // the largest that fits
        {0x7FFFFFF0u, 1, false, 0},
        {0x7FFFFFE1u, 1, true, 0xFFFFFFFEu},
        {0x7FFFFFE2u, 1, true, 0},
        {0x10000u, 0x10000u, false, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, true, 0}, // 2N would wrap 64 bits
    };
    // The size is computed in 64 bits, so the expected values can exceed 32 bits without wrapping
    // inside the test.
    for (const Case& c : cases)
        EXPECT_EQ(nucMapContainerSize(c.width, c.height, c.userMap), c.size)
            << c.width << " x " << c.height << (c.userMap ? " user map" : "");
    // The builders refuse the same sizes that nucMapContainerSize reports as 0, by returning an
    // empty buffer.
    EXPECT_TRUE(buildMapContainerBuffer(0x2001, 0x10000u, 0x10000u, {}).empty());
    EXPECT_TRUE(buildUserMapContainerBuffer(0xFFFFFFFFu, 0xFFFFFFFFu, {}).empty());
}

// A map file chosen for a sensor is read up to the larger container of the sensor's size; with
// no sensor size, or one beyond the size field, up to what the size field can state.
TEST(NucMapContainer, TheLargestMapFileFollowsTheSensor)
{
    struct Case
    {
        uint32_t width;
        uint32_t height;
        uint64_t size;
    };
    // With a sensor size, the limit is the larger container, the user map: 8 x 4 gives 64 + 60 =
    // 124. Where only the generated map fits the size field, as for 0x7FFFFFEF x 1, the limit is
    // that map's 0xFFFFFFFE. With no size, or where neither container fits, the limit is
    // 0xFFFFFFFF.
    const Case cases[] = {
        {8, 4, 2 * 32 + 60},
        {4096, 4096, 2 * 4096 * 4096 + 60},
        {0, 0, 0xFFFFFFFFu},
        {0x7FFFFFEFu, 1, 0xFFFFFFFEu}, // only a generated map fits the size field
        {0x10000u, 0x10000u, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(largestNucMapFile(c.width, c.height), c.size) << c.width << " x " << c.height;
}

// Memory short for a map: the builders report it by an empty buffer instead of ending the
// program.
TEST(NucMapContainer, MemoryShortForTheMapIsAnEmptyBuffer)
{
    // The fault object lives to the end of the test, so all three builds run under it with its
    // argument of 1 MiB. The small map of 64 x 64 is 4096 words, 8224 bytes in all.
    const AllocationFault fault(size_t(1) << 20);
    // 1 GiB of map words: beyond what is served, well within the size field.
    EXPECT_TRUE(buildMapContainerBuffer(0x2001, 0x8000u, 0x4000u, {}).empty());
    EXPECT_TRUE(buildUserMapContainerBuffer(0x8000u, 0x4000u, {}).empty());
    // A small map is still built.
    EXPECT_EQ(buildMapContainerBuffer(0x2001, 64, 64, {}).size(), 2u * 4096 + 32);
}
