/*
 * Tests the defect map formats: the sealed binary container (building, reading back and refusing),
 * the check of a map file against the slot it is meant for, packing defects into camera register
 * words, and the semicolon text map reader and writer. Containers come from
 * buildDefPixContainerBuffer and are then edited byte by byte. Where a test wants one fault only,
 * the checksum word is sealed again. Faults are reported as DefPixContainerFault or TextMapFault
 * values. Several tests compare the text reader with reference::parseTextMap on seeded random
 * input, and the hostile-input tests mutate valid data to show that only whole, sealed maps are
 * accepted.
 */
#include "defpixcontainer.h"
#include "defpixregisterblock.h"
#include "defpixtextmap.h"

#include "DefPixReference.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Each word becomes four bytes, least significant first, so leWords({0x0102}) gives 02 01 00 00.
std::vector<unsigned char> leWords(std::initializer_list<uint32_t> words)
{
    std::vector<unsigned char> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(w >> (8 * i)));
    return bytes;
}

// Two unclassified defects, for tests where the type does not matter.
const std::vector<t_defpix> kTwo = {{10, 20, 0}, {30, 40, 0}};

} // namespace

TEST(DefPixContainer, WorkedExampleComesOutByteForByte)
{
    // Revision 3 with two entries: a 32-byte head of eight words plus two 8-byte x, y entries
    // makes 48 bytes, and the chunk size word holds 48 - 12 = 36. Chunk 4096 is written as 4100.
    // Word 2 is the checksum, the value that makes the 32-bit sum of all twelve words wrap to 0.
    const auto bytes = buildDefPixContainerBuffer(3, 4096, 2, kTwo.data(), 1280, 1310720);
    EXPECT_EQ(bytes, leWords({0x1F56ADFC, 48, 0xE0953C48, 4100, 36, 1280, 1310720, 0, 10, 20, 30,
                              40}));
    EXPECT_EQ(containerWordSum(bytes), 0u);
}

TEST(DefPixContainer, SizesAndChunkIdByRevisionAndTheyReadBack)
{
    const std::vector<t_defpix> typed = {{10, 20, 111}, {30, 40, 0}};
    struct Case
    {
        unsigned revision;
        vx3_chunk_id_t selected;
        unsigned long count;
        size_t total;
        uint32_t chunkSize;
        vx3_chunk_id_t written;
    };
    // Revision 4 entries take 12 bytes (x, y, type), so two entries make 32 + 24 = 56 bytes and a
    // chunk size of 44; revisions 0 and 3 take 8 bytes per entry. In these cases only revision 0
    // writes the chunk id it is given (4096 or 4097), and revisions 1, 3 and 4 write 4100. With no
    // entries the container is the 32-byte head, with chunk size 20.
    const Case cases[] = {
        {3, 4096, 2, 48, 36, 4100}, {4, 4096, 2, 56, 44, 4100}, {0, 4097, 2, 48, 36, 4097},
        {0, 4096, 2, 48, 36, 4096}, {1, 4097, 2, 48, 36, 4100}, {4, 4100, 0, 32, 20, 4100},
        {3, 4096, 0, 32, 20, 4100},
    };
    for (const Case& c : cases) {
        const auto bytes = buildDefPixContainerBuffer(c.revision, c.selected, c.count, typed.data(),
                                                      1280, 1310720);
        ASSERT_EQ(bytes.size(), c.total) << "revision " << c.revision;
        // Byte offsets 4, 12 and 16 hold the total size, the chunk id and the chunk size, and
        // every buffer built must sum to zero.
        EXPECT_EQ(readContainerU32(bytes.data() + 4), c.total);
        EXPECT_EQ(readContainerU32(bytes.data() + 12), c.written);
        EXPECT_EQ(readContainerU32(bytes.data() + 16), c.chunkSize);
        EXPECT_EQ(containerWordSum(bytes), 0u);

        DefPixContainer map;
        ASSERT_EQ(readDefPixContainer(bytes.data(), bytes.size(), c.revision, map),
                  DefPixContainerFault::None);
        EXPECT_EQ(map.chunkId, c.written);
        EXPECT_EQ(map.width, 1280u);
        EXPECT_EQ(map.pixelCount, 1310720u);
        ASSERT_EQ(map.defects.size(), c.count);
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(map.defects[i].x, typed[i].x);
            EXPECT_EQ(map.defects[i].y, typed[i].y);
            // Only revision 4 stores the type; the other revisions read back 0 even though 111 was
            // packed.
            EXPECT_EQ(map.defects[i].type, c.revision == 4 ? typed[i].type : 0u);
        }
    }
}

TEST(DefPixContainer, ReaderRefusesWhatIsNoSealedDefectMap)
{
    const auto good = buildDefPixContainerBuffer(3, 4096, 2, kTwo.data(), 1280, 1310720);
    auto flipped = good;
    // Byte 36 is the low byte of the first entry's y, so the sizes still agree but the sum does
    // not.
    flipped[36] ^= 0x01;
    auto truncated = good;
    // 44 bytes, while the size word still says 48.
    truncated.resize(44);
    auto otherId = leWords({0x1F56ADFC, 48, 0, 0x2001, 36, 1280, 1310720, 0, 10, 20, 30, 40});
    // Writes the negated word sum into word 2. This seals only because word 2 of these hand-built
    // buffers is 0 beforehand; the sealed lambda further down subtracts the old checksum first.
    auto seal = [](std::vector<unsigned char>& b) {
        const uint32_t sum = containerWordSum(b);
        const uint32_t check = 0u - sum;
        for (int i = 0; i < 4; ++i)
            b[8 + i] = static_cast<unsigned char>(check >> (8 * i));
    };
    seal(otherId);
    // A container with a 4-word entry area read as revision 4 (three words per entry).
    auto partialEntry = leWords({0x1F56ADFC, 48, 0, 4100, 36, 1280, 1310720, 0, 10, 20, 30, 40});
    // Sealed, so the one fault is the entry area: its 16 bytes do not divide into 12-byte revision
    // 4 entries.
    seal(partialEntry);
    // Total 20 and chunk size 8: the chunk ends before the width and pixel count words at offsets
    // 20 and 24.
    auto noPayload = leWords({0x1F56ADFC, 20, 0, 4100, 8});
    seal(noPayload);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        unsigned revision;
        DefPixContainerFault fault;
    };
    const Case cases[] = {
        {"empty", {}, 3, DefPixContainerFault::NotAContainer},
        {"truncated", truncated, 3, DefPixContainerFault::SizeMismatch},
        {"changed entry", flipped, 3, DefPixContainerFault::BadChecksum},
        {"NUC map id", otherId, 3, DefPixContainerFault::NotADefectMap},
        {"entries of another revision", partialEntry, 4, DefPixContainerFault::NotADefectMap},
        {"chunk without map header", noPayload, 3, DefPixContainerFault::NotADefectMap},
    };
    for (const Case& c : cases) {
        DefPixContainer map;
        // Set to 99 to show that a refused read resets the map instead of keeping what it held.
        map.width = 99;
        EXPECT_EQ(readDefPixContainer(c.bytes.data(), c.bytes.size(), c.revision, map), c.fault)
            << c.what;
        EXPECT_TRUE(map.defects.empty()) << c.what;
        EXPECT_EQ(map.width, 0u) << c.what;
    }
    DefPixContainer map;
    // A null buffer is not a container, even when the length says 48.
    EXPECT_EQ(readDefPixContainer(nullptr, 48, 3, map), DefPixContainerFault::NotAContainer);
}

TEST(DefPixMapFile, TakesOnlyWhatThePanelWritesForTheSlot)
{
    using Bytes = std::vector<unsigned char>;
    // Three typed defects; map(...) builds a sealed container from the first count of them.
    const std::vector<t_defpix> typed = {{10, 20, 111}, {30, 40, 112}, {50, 45, 101}};
    const auto map = [&](unsigned revision, vx3_chunk_id_t chunkId, unsigned long count,
                         unsigned width, unsigned pixels) {
        return buildDefPixContainerBuffer(revision, chunkId, count, typed.data(), width, pixels);
    };
    const auto sealed = [](Bytes b) {
        // Subtracts the current checksum word from the sum before negating, so it seals a buffer
        // whose checksum is already set: the other words plus check then sum to 0 mod 2^32.
        const uint32_t check = 0u - (containerWordSum(b) - readContainerU32(b.data() + 8));
        for (int i = 0; i < 4; ++i)
            b[8 + i] = static_cast<unsigned char>(check >> (8 * i));
        return b;
    };
    const auto withChunkId = [&](Bytes b, uint32_t id) {
        for (int i = 0; i < 4; ++i)
            b[12 + i] = static_cast<unsigned char>(id >> (8 * i));
        return sealed(b);
    };
    // Entry `index` moved to (x, y), sealed again.
    const auto withEntry = [&](Bytes b, size_t index, uint32_t x, uint32_t y) {
        // Entries start at byte 32. The entry area (chunk size - 20) divided by 3 is one entry's
        // size in these three-entry maps, for example (56 - 20) / 3 = 12 at revision 4. x is
        // written at the start of the entry and y four bytes later.
        const size_t at = 32 + index * (readContainerU32(b.data() + 16) - 20) / 3;
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<unsigned char>(x >> (8 * i));
            b[at + 4 + i] = static_cast<unsigned char>(y >> (8 * i));
        }
        return sealed(b);
    };
    const std::string text = "defects: 12;34;101 5;6;0\n";
    // Byte 40 is the type word of the first revision 4 entry; it is changed without sealing again.
    Bytes unsealed = map(4, 4100, 3, 64, 3072);
    unsealed[40] ^= 0x10;
    // Four zero bytes are appended, so the file is 72 bytes while its size word says 68.
    Bytes longer = map(4, 4100, 3, 64, 3072);
    longer.resize(longer.size() + 4);
    // Revision 4 on a 64 x 48 sensor whose maps take 3 entries; revision 0 into a 4097 file.
    const DefPixMapSlot typedSlot{4, 4100, 64, 48, 3};
    const DefPixMapSlot rev0Slot{0, 4097, 64, 48, 3};
    // With width and height 0 the map's sensor size is not compared with the slot's, but entries
    // are still checked against the map's own width and pixel count.
    DefPixMapSlot noSensor = typedSlot;
    noSensor.sensorWidth = 0;
    noSensor.sensorHeight = 0;
    // Each case pairs the bytes with the slot they are checked against and the one fault expected.
    struct Case
    {
        const char* what;
        Bytes bytes;
        DefPixMapSlot slot;
        DefPixContainerFault fault;
    };
    // Worked sizes: a three-entry revision 4 map is 68 bytes, two entries would be 56 and four
    // would be 80. So with a slot of two, the 68-byte NUC chunk and the 72-byte longer file exceed
    // any map, while a slot of four holds 72 bytes and the size word becomes the fault. Width 51
    // with 51 * 46 pixels has rows up to 45, but with 51 * 45 pixels the entry (50, 45) is off its
    // own sensor. 3008 pixels at width 64 make 47 rows, not 48.
    const Case cases[] = {
        {"map as the panel saves it", map(4, 4096, 3, 64, 3072), typedSlot,
         DefPixContainerFault::None},
        {"revision 0 map of the file's chunk id", map(0, 4097, 3, 64, 3072), rev0Slot,
         DefPixContainerFault::None},
        {"empty map", map(4, 4100, 0, 64, 3072), typedSlot, DefPixContainerFault::None},
        {"any size where the sensor is not told", map(4, 4100, 3, 51, 51 * 46), noSensor,
         DefPixContainerFault::None},
        {"text file", Bytes(text.begin(), text.end()), typedSlot,
         DefPixContainerFault::NotAContainer},
        {"empty file", Bytes(), typedSlot, DefPixContainerFault::NotAContainer},
        // Within the largest map the slot takes, so that the size field is what tells.
        {"size field not the file's size", longer, DefPixMapSlot{4, 4100, 64, 48, 4},
         DefPixContainerFault::SizeMismatch},
        {"not sealed", unsealed, typedSlot, DefPixContainerFault::BadChecksum},
        {"entries of revision 3", map(3, 4100, 2, 64, 3072), typedSlot,
         DefPixContainerFault::NotADefectMap},
        {"NUC map chunk", withChunkId(map(4, 4100, 3, 64, 3072), 0x2001), typedSlot,
         DefPixContainerFault::NotADefectMap},
        {"chunk id 4097 into a typed map file", withChunkId(map(4, 4100, 3, 64, 3072), 4097),
         typedSlot, DefPixContainerFault::OtherChunkId},
        {"revision 0 map of another file's chunk id", map(0, 4096, 3, 64, 3072), rev0Slot,
         DefPixContainerFault::OtherChunkId},
        {"another width", map(4, 4100, 3, 48, 3072), typedSlot, DefPixContainerFault::OtherSensor},
        {"another pixel count", map(4, 4100, 3, 64, 3008), typedSlot,
         DefPixContainerFault::OtherSensor},
        {"more entries than the map takes", map(4, 4100, 3, 64, 3072),
         DefPixMapSlot{4, 4100, 64, 48, 2}, DefPixContainerFault::TooLarge},
        // A map for another map file is refused for that, however many entries it holds.
        {"more entries of another revision and chunk id than the map takes",
         map(0, 4097, 3, 64, 3072), DefPixMapSlot{4, 4100, 64, 48, 1},
         DefPixContainerFault::OtherChunkId},
        // Larger than any map, and no defect map by its head: not said to hold defect pixels.
        {"NUC map chunk larger than any map",
         withChunkId(map(4, 4100, 3, 64, 3072), 0x2001), DefPixMapSlot{4, 4100, 64, 48, 2},
         DefPixContainerFault::LargerThanAnyMap},
        {"text larger than any map", Bytes(100, 'x'), typedSlot,
         DefPixContainerFault::LargerThanAnyMap},
        {"size field not the file's size, larger than any map", longer,
         DefPixMapSlot{4, 4100, 64, 48, 2}, DefPixContainerFault::LargerThanAnyMap},
        {"an entry at x 64", withEntry(map(4, 4100, 3, 64, 3072), 1, 64, 3), typedSlot,
         DefPixContainerFault::OutsideSensor},
        {"an entry at x 2^32 - 1", withEntry(map(4, 4100, 3, 64, 3072), 2, 0xFFFFFFFFu, 3),
         typedSlot, DefPixContainerFault::OutsideSensor},
        {"an entry at y 48", withEntry(map(4, 4100, 3, 64, 3072), 0, 3, 48), typedSlot,
         DefPixContainerFault::OutsideSensor},
        {"an entry at y 2^32 - 1 of revision 0",
         withEntry(map(0, 4097, 3, 64, 3072), 0, 3, 0xFFFFFFFFu), rev0Slot,
         DefPixContainerFault::OutsideSensor},
        {"an entry outside its own sensor where the sensor is not told", map(4, 4100, 3, 51, 51 * 45),
         noSensor, DefPixContainerFault::OutsideSensor},
    };
    for (const Case& c : cases) {
        const DefPixMapFileCheck check = checkDefPixMapFile(c.bytes.data(), c.bytes.size(), c.slot);
        EXPECT_EQ(check.fault, c.fault) << c.what;
        // The reported position must be one of the file's entries, stepped through at the slot's
        // entry size from byte 32. It must also lie past the reported width or past the height,
        // taken as pixelCount / width.
        if (c.fault == DefPixContainerFault::OutsideSensor) {
            const size_t entrySize = defPixEntrySize(c.slot.revision);
            bool named = false;
            for (size_t at = 32; at < c.bytes.size(); at += entrySize)
                named = named
                    || (readContainerU32(c.bytes.data() + at) == check.outside.x
                        && readContainerU32(c.bytes.data() + at + 4) == check.outside.y);
            EXPECT_TRUE(named) << c.what;
            EXPECT_TRUE(check.outside.x >= check.width
                        || check.outside.y >= check.pixelCount / check.width)
                << c.what;
        }
        // These verdicts come after the head is read, so the check reports the chunk id from byte
        // 12. Unless the file exceeds the slot's largest map, it also reports the width and pixel
        // count from bytes 20 and 24.
        if (c.fault == DefPixContainerFault::None || c.fault == DefPixContainerFault::OtherSensor
            || c.fault == DefPixContainerFault::OtherChunkId
            || c.fault == DefPixContainerFault::OutsideSensor) {
            EXPECT_EQ(check.chunkId, readContainerU32(c.bytes.data() + 12)) << c.what;
            // A file larger than any map of the slot is judged by its head alone.
            if (c.bytes.size() <= largestDefPixMapFile(c.slot)) {
                EXPECT_EQ(check.width, readContainerU32(c.bytes.data() + 20)) << c.what;
                EXPECT_EQ(check.pixelCount, readContainerU32(c.bytes.data() + 24)) << c.what;
            }
        }
        // The same from a file.
        QByteArray content(reinterpret_cast<const char*>(c.bytes.data()), int(c.bytes.size()));
        // The QIODevice overload has to reach the same verdict; here it reads a QBuffer over a
        // copy of the bytes.
        QBuffer file(&content);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(checkDefPixMapFile(file, c.slot).fault, c.fault) << c.what << " (file)";
    }
}

// A file whose header claims more than any map the slot takes is refused on its header alone:
// 3 GiB are never read.
TEST(DefPixMapFile, ALargeFileIsRefusedWithoutReadingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 3 GiB still fits the 32-bit size word, and the chunk size is everything after the first
    // three words, so the head describes one chunk that fills the file.
    const qint64 size = qint64(3) << 30;
    QFile file(dir.filePath("large.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const auto head = leWords({0x1F56ADFC, uint32_t(size), 0, 4100, uint32_t(size - 12)});
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(head.data()), qint64(head.size())),
              qint64(head.size()));
    // Only the 20 head bytes hold data; resize gives the file its full size.
    ASSERT_TRUE(file.resize(size)); // sparse
    ASSERT_TRUE(file.seek(0));
    // A slot of 4096 entries with no sensor size. The file is far larger than any such map, but
    // its head is a defect map chunk with the slot's id 4100, so the verdict is TooLarge. The
    // device position must also be left at 0.
    const DefPixMapFileCheck check = checkDefPixMapFile(file, DefPixMapSlot{4, 4100, 0, 0, 4096});
    EXPECT_EQ(check.fault, DefPixContainerFault::TooLarge);
    EXPECT_EQ(file.pos(), 0);
}

// What the head of a file larger than any map says it is: a defect map only when its header is
// one defect map chunk as large as the file, and one with too many entries only when that chunk
// has the slot's chunk id.
TEST(DefPixMapFile, AnOversizedFileIsADefectMapOnlyByItsHead)
{
    // The file size the heads are judged against; each head is only the first words of such a
    // file.
    const uint64_t size = 52428832; // a NUC map of 5120 x 5120
    // With chunk id 4097, a defect map head with 4097 is this slot's and one with 4100 belongs to
    // another slot.
    const DefPixMapSlot slot{0, 4097, 64, 48, 4096};
    struct Case
    {
        const char* what;
        std::vector<unsigned char> head;
        DefPixContainerFault fault;
        uint32_t chunkId;
    };
    // A head counts as a defect map only with the magic word, a size word equal to the file size
    // and a chunk size of file size - 12. The chunk id then decides between TooLarge and
    // OtherChunkId and is reported. Any other head, a short head or none gives LargerThanAnyMap
    // with chunk id 0.
    const Case cases[] = {
        {"defect map chunk of the slot's id",
         leWords({0x1F56ADFC, uint32_t(size), 0, 4097, uint32_t(size - 12)}),
         DefPixContainerFault::TooLarge, 4097},
        {"defect map chunk of another id",
         leWords({0x1F56ADFC, uint32_t(size), 0, 4100, uint32_t(size - 12)}),
         DefPixContainerFault::OtherChunkId, 4100},
        {"NUC map chunk", leWords({0x1F56ADFC, uint32_t(size), 0, 0x2001, uint32_t(size - 12)}),
         DefPixContainerFault::LargerThanAnyMap, 0},
        {"size field not the file's", leWords({0x1F56ADFC, 4096, 0, 4097, 4084}),
         DefPixContainerFault::LargerThanAnyMap, 0},
        {"chunk not the rest of the file",
         leWords({0x1F56ADFC, uint32_t(size), 0, 4097, uint32_t(size - 20)}),
         DefPixContainerFault::LargerThanAnyMap, 0},
        {"another magic", leWords({0x1F56ADFD, uint32_t(size), 0, 4097, uint32_t(size - 12)}),
         DefPixContainerFault::LargerThanAnyMap, 0},
        {"container header alone", leWords({0x1F56ADFC, uint32_t(size), 0}),
         DefPixContainerFault::LargerThanAnyMap, 0},
        {"nothing", {}, DefPixContainerFault::LargerThanAnyMap, 0},
    };
    for (const Case& c : cases) {
        const DefPixMapFileCheck check =
            oversizedDefPixMapCheck(c.head.data(), c.head.size(), size, slot);
        EXPECT_EQ(check.fault, c.fault) << c.what;
        EXPECT_EQ(check.chunkId, c.chunkId) << c.what;
    }
    // A null head counts as no head even when a length is given.
    EXPECT_EQ(oversizedDefPixMapCheck(nullptr, 20, size, slot).fault,
              DefPixContainerFault::LargerThanAnyMap);
}

TEST(RegisterBlock, PacksWhatTheRevisionTakesInTheCameraByteOrder)
{
    struct Case
    {
        const char* what;
        std::vector<t_defpix> list;
        int revision;
        bool bigEndian;
        unsigned capacity;
        std::vector<uint32_t> words;
        unsigned notFitting;
    };
    // Revision 4 packs x in bits 0 to 13, y in bits 14 to 27 and type - 100 in bits 28 to 31, so
    // {5, 7, 111} gives 5 | 7 << 14 | 11 << 28 = 0xB001C005. That allows x and y from 0 to 16383
    // and types 100 to 115. The plain revisions pack y << 16 | x, so {10, 20} gives 0x0014000A.
    // Big-endian output swaps the bytes of each word. In the typed cases, a type 0 entry is
    // skipped without being counted, and entries cut off by capacity are not counted either.
    const Case cases[] = {
        {"typed word", {{5, 7, 111}, {1, 1, 0}}, 4, false, 100, {0xB001C005}, 0},
        {"typed word, big-endian", {{5, 7, 111}}, 4, true, 100, {0x05C001B0}, 0},
        {"typed field limits", {{16383, 16383, 100}, {0, 0, 115}}, 4, false, 100,
         {0x0FFFFFFF, 0xF0000000}, 0},
        {"typed x, y or type too wide",
         {{16384, 1, 111}, {1, 16384, 111}, {1, 1, 116}, {2, 2, 0x80000000u}, {3, 3, 101}}, 4,
         false, 100, {0x1000C003}, 4},
        {"plain words", {{10, 20, 0}, {30, 40, 3}, {50, 60, 4}, {70, 80, 111}}, 3, false, 100,
         {0x0014000A, 0x0028001E}, 0},
        {"plain, big-endian", {{10, 20, 0}}, 3, true, 100, {0x0A001400}, 0},
        {"plain field limits", {{65535, 65534, 0}, {65536, 1, 0}, {1, 65536, 0}}, 0, false, 100,
         {0xFFFEFFFF}, 2},
        // A word of all ones marks no entry: never written, counted with those that do not fit.
        {"plain word that marks no entry", {{65535, 65535, 0}, {5, 5, 0}}, 3, false, 100,
         {0x00050005}, 1},
        {"typed word that marks no entry", {{16383, 16383, 115}, {16383, 16383, 114}}, 4, true,
         100, {0xFFFFFFEF}, 1},
        {"classified only, plain revision", {{1, 2, 101}, {3, 4, 113}}, 3, false, 100, {}, 0},
        {"types of 2^31 and more, plain revision",
         {{1, 2, 0x80000000u}, {3, 4, 0xFFFFFFFFu}, {5, 6, 1}}, 3, false, 100, {0x00060005}, 0},
        {"capacity", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, 3, false, 2, {1, 2}, 0},
    };
    // In the plain cases types 0, 1 and 3 are written, while 4, 101, 111, 113, 2^31 and 2^32 - 1
    // are skipped without counting as not fitting.
    for (const Case& c : cases) {
        std::vector<unsigned> seen;
        const RegisterBlock block =
            packRegisterBlock(c.list.data(), unsigned(c.list.size()), c.revision, c.bigEndian,
                              c.capacity, [&seen](unsigned i) { seen.push_back(i); });
        EXPECT_EQ(block.words, c.words) << c.what;
        EXPECT_EQ(block.notFitting, c.notFitting) << c.what;
        // The callback receives entry indexes as the list is walked; every case expects at least
        // one call, the first with index 0.
        ASSERT_FALSE(seen.empty()) << c.what;
        EXPECT_EQ(seen.front(), 0u) << c.what;
    }
    // A null list packs no words.
    EXPECT_TRUE(packRegisterBlock(nullptr, 5, 3, false, 10).words.empty());
}

TEST(RegisterBlock, UnpacksByRevisionAndByteOrder)
{
    const std::vector<t_defpix> typed = {{5, 7, 111}, {16383, 0, 100}, {0, 16383, 115}};
    const std::vector<t_defpix> plain = {{10, 20, 0}, {65535, 1, 0}};
    for (bool bigEndian : {false, true}) {
        // Packing and then unpacking with the same revision and byte order must give back x, y and
        // type, including the field limit 16383 and the types 100 and 115.
        const auto typedWords = packRegisterBlock(typed.data(), 3, 4, bigEndian, 10).words;
        const auto back = unpackRegisterBlock(typedWords, 4, bigEndian);
        ASSERT_EQ(back.size(), typed.size());
        for (size_t i = 0; i < typed.size(); ++i) {
            EXPECT_EQ(back[i].x, typed[i].x);
            EXPECT_EQ(back[i].y, typed[i].y);
            EXPECT_EQ(back[i].type, typed[i].type);
        }
        const auto plainWords = packRegisterBlock(plain.data(), 2, 3, bigEndian, 10).words;
        const auto plainBack = unpackRegisterBlock(plainWords, 3, bigEndian);
        ASSERT_EQ(plainBack.size(), plain.size());
        // 65535 fits the plain word's 16-bit field; plain words carry no type, so the type comes
        // back as 0.
        EXPECT_EQ(plainBack[1].x, 65535u);
        EXPECT_EQ(plainBack[1].y, 1u);
        EXPECT_EQ(plainBack[1].type, 0u);
    }
}

// A camera takes one word written at the entries as an entry word: a block of one defect goes as
// its entry word, so that the camera keeps its position; longer blocks go as packed.
TEST(RegisterBlock, ALoneWordGoesAsTheEntryWord)
{
    for (bool bigEndian : {false, true}) {
        for (int revision : {3, 4}) {
            // What the revision takes: classified entries for the typed one, plain ones else.
            const uint32_t type = revision == 4 ? 111 : 0;
            // Position (30, 45) has the entry word 45 << 16 | 30 = 0x002D001E, or 0x1E002D00
            // byte-swapped for big-endian. A one-word block is sent as that word at either
            // revision, and a longer block as its packed words unchanged.
            const std::vector<t_defpix> one = {{30, 45, type}};
            const std::vector<t_defpix> two = {{5, 7, type}, {30, 45, type}};
            const RegisterBlock lone = packRegisterBlock(one.data(), 1, revision, bigEndian, 10);
            EXPECT_EQ(blockUploadWords(lone, revision, bigEndian),
                      std::vector<uint32_t>{bigEndian ? 0x1E002D00u : 0x002D001Eu})
                << revision << bigEndian;
            const RegisterBlock pair = packRegisterBlock(two.data(), 2, revision, bigEndian, 10);
            EXPECT_EQ(blockUploadWords(pair, revision, bigEndian), pair.words)
                << revision << bigEndian;
        }
    }
    // Revision 4 packs the lone defect as 0xB00B401E, which a camera would keep as (16414, 45067).
    const t_defpix one{30, 45, 111};
    EXPECT_EQ(packRegisterBlock(&one, 1, 4, false, 10).words,
              std::vector<uint32_t>{0xB00B401Eu});
    // An empty block sends nothing.
    EXPECT_TRUE(blockUploadWords(RegisterBlock{}, 4, false).empty());
}

TEST(RegisterEntries, WordsOfSixteenBitPositions)
{
    uint32_t word = 0;
    // entryWordFor writes y << 16 | x whatever the type. When x or y is above 65535, or the word
    // would be 0xFFFFFFFF, it fails and leaves the word as it was.
    EXPECT_TRUE(entryWordFor({5, 7, 111}, word));
    EXPECT_EQ(word, 0x00070005u);
    EXPECT_TRUE(entryWordFor({65535, 65534, 0}, word));
    EXPECT_EQ(word, 0xFFFEFFFFu);
    word = 42;
    EXPECT_FALSE(entryWordFor({65536, 0, 0}, word));
    EXPECT_FALSE(entryWordFor({0, 65536, 0}, word));
    // Its word would mark no entry.
    EXPECT_FALSE(entryWordFor({65535, 65535, 0}, word));
    EXPECT_EQ(word, 42u);

    t_defpix d{1, 1, 1};
    // defectFromEntryWord splits the word into x and y with type 0; it refuses the all-ones word
    // and leaves d unchanged.
    EXPECT_TRUE(defectFromEntryWord(0x00070005u, d));
    EXPECT_EQ(d.x, 5u);
    EXPECT_EQ(d.y, 7u);
    EXPECT_EQ(d.type, 0u);
    EXPECT_FALSE(defectFromEntryWord(0xFFFFFFFFu, d));
    EXPECT_EQ(d.x, 5u);
    // The message contains the count it is given.
    EXPECT_TRUE(notFittingMessage(3).contains("3"));
}

TEST(TextMap, ReadsEveryWellFormedLineAndSkipsTheRest)
{
    // Added: 12;34;101, the padded 5;6;7 with CR LF, 4294967295 in all three fields, 8;9;10 with
    // blanks around its fields, and the last line, which has no line feed. The eight malformed
    // lines have two or four fields, a letter, a sign, an empty field, 4294967296 (past 32 bits)
    // or control bytes. 12;34;113 repeats a listed position and keeps the first type. Comments and
    // blank lines count in no field.
    const char raw[] = "12;34;101\n"
                       "# a comment\n"
                       "\n"
                       "  5;6;7  \r\n"
                       "1;2\n"
                       "1;2;3;4\n"
                       "1;x;3\n"
                       "-1;2;3\n"
                       "+1;2;3\n"
                       "1;;3\n"
                       "4294967296;1;1\n"
                       "4294967295;4294967295;4294967295\n"
                       "12;34;113\n"
                       " 8 ; 9 ; 10 \n"
                       "\x01\x02\xff;\0;3\n"
                       "70000;80000;0";
    // The length comes from sizeof, not strlen, so the embedded NUL and the line after it reach
    // the parser.
    const QByteArray text(raw, int(sizeof raw) - 1);
    std::vector<t_defpix> list(10);
    unsigned count = 0;
    const TextMapReading r = parseTextMap(text, list.data(), count, 10);
    EXPECT_EQ(r.added, 5u);
    EXPECT_EQ(r.repeated, 1u);
    EXPECT_EQ(r.malformed, 8u);
    EXPECT_EQ(r.dropped, 0u);
    ASSERT_EQ(count, 5u);
    const t_defpix expected[] = {{12, 34, 101}, {5, 6, 7}, {4294967295u, 4294967295u, 4294967295u},
                                 {8, 9, 10}, {70000, 80000, 0}};
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].x, expected[i].x) << i;
        EXPECT_EQ(list[i].y, expected[i].y) << i;
        EXPECT_EQ(list[i].type, expected[i].type) << i;
    }

    // Appends after what the list holds, up to its capacity; a listed position repeated once
    // the list is full is a repeat, not a defect left out, and so is a position left out before.
    std::vector<t_defpix> small(2);
    small[0] = {1, 1, 0};
    unsigned n = 1;
    // With capacity 2 and (1, 1) held: 1;1 is a repeat, 2;2 is added and fills the list, and 3;3
    // and 4;4 are dropped. The later 2;2, 3;3 and 4;4 then all count as repeats: 4 repeated, 1
    // added, 2 dropped.
    const TextMapReading s = parseTextMap("1;1;5\n2;2;0\n3;3;0\n4;4;0\n2;2;7\n3;3;1\n4;4;0\n",
                                          small.data(), n, 2);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(s.repeated, 4u);
    EXPECT_EQ(s.added, 1u);
    EXPECT_EQ(s.dropped, 2u);
    EXPECT_EQ(small[0].type, 0u);
}

TEST(TextMap, PositionsOffTheSensorAreLeftOutAndCounted)
{
    const QByteArray text("4095;2999;101\n4096;10;0\n5000;11;0\n65535;12;0\n30;3000;0\n"
                          "31;4000;0\n4294967295;1;0\n5000;11;3\n7;8;0\n9;9;0\n");
    // A list of two: positions off the sensor take no room in it.
    std::vector<t_defpix> list(2);
    unsigned count = 0;
    // On a 4096 x 3000 sensor x must be below 4096 and y below 3000. 4095;2999 is added and six
    // lines are off the sensor. The second 5000;11 counts as a repeat rather than as off the
    // sensor again. 7;8 fills the list and 9;9 is dropped.
    const TextMapReading r = parseTextMap(text, list.data(), count, 2, QSize(4096, 3000));
    EXPECT_EQ(r.offSensor, 6u);
    EXPECT_EQ(r.repeated, 1u);
    EXPECT_EQ(r.added, 2u);
    EXPECT_EQ(r.dropped, 1u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(list[0].x, 4095u);
    EXPECT_EQ(list[0].y, 2999u);
    EXPECT_EQ(list[1].x, 7u);

    // Without a sensor every position is on it.
    count = 0;
    // With no sensor size, 4096;10 is taken and fills the second slot.
    const TextMapReading unbounded = parseTextMap(text, list.data(), count, 2);
    EXPECT_EQ(unbounded.offSensor, 0u);
    EXPECT_EQ(unbounded.added, 2u);
    EXPECT_EQ(list[1].x, 4096u);

    // Read from a file, the same.
    QTemporaryDir dir;
    const QString path = dir.filePath("map.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    count = 0;
    TextMapReading fromFile;
    // readTextMap fills the TextMapReading it is given with the same counts that parseTextMap
    // returns.
    ASSERT_EQ(readTextMap(path, list.data(), count, 2, &fromFile, nullptr, QSize(4096, 3000)),
              TextMapFault::None);
    EXPECT_EQ(fromFile.offSensor, 6u);
    EXPECT_EQ(count, 2u);
}

TEST(TextMap, HostileBytesNeverStopTheReading)
{
    // One line of 100000 semicolons and 5000 nines, one of NUL bytes and a comment of 70000
    // characters. The first two are malformed, the comment is skipped, and 7;8;9 is still read.
    QByteArray text(100000, ';');
    text += QByteArray(5000, '9') + "\n";
    text += QByteArray("\0\0\0\n", 4);
    text += QByteArray(70000, '#') + "\n";
    text += "7;8;9\n";
    std::vector<t_defpix> list(4);
    unsigned count = 0;
    const TextMapReading r = parseTextMap(text, list.data(), count, 4);
    EXPECT_EQ(r.malformed, 2u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].x, 7u);
    // No list: nothing added, nothing crashes.
    unsigned none = 0;
    // With a null list, each well-formed position counts as dropped.
    EXPECT_EQ(parseTextMap("1;2;3\n", nullptr, none, 10).dropped, 1u);
}

TEST(TextMap, WritesAndReadsBackAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("map.txt");
    const std::vector<t_defpix> list = {{12, 34, 101}, {0, 0, 0}, {4294967295u, 7, 113}};
    // One x;y;type line per entry in list order, each ending in a line feed.
    ASSERT_TRUE(writeTextMap(path, list.data(), 3));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("12;34;101\n0;0;0\n4294967295;7;113\n"));
    file.close();

    std::vector<t_defpix> back(5);
    unsigned count = 0;
    TextMapReading r;
    ASSERT_EQ(readTextMap(path, back.data(), count, 5, &r), TextMapFault::None);
    EXPECT_EQ(r.added, 3u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(back[2].x, 4294967295u);
    EXPECT_EQ(back[2].type, 113u);

    // An empty list writes an empty file; failures leave the old file as it was.
    ASSERT_TRUE(writeTextMap(path, list.data(), 0));
    EXPECT_EQ(QFile(path).size(), 0);
    // A write into a missing directory fails, and reading a missing file or a directory gives
    // Unreadable; count stays at 3 through all of them.
    EXPECT_FALSE(writeTextMap(dir.filePath("missing/map.txt"), list.data(), 3));
    EXPECT_EQ(readTextMap(dir.filePath("missing.txt"), back.data(), count, 5),
              TextMapFault::Unreadable);
    EXPECT_EQ(readTextMap(dir.path(), back.data(), count, 5), TextMapFault::Unreadable);
    EXPECT_EQ(count, 3u);
}

namespace {

// Random map text with many repeated and a few far positions, numbers at and beyond the 32-bit
// limit, blanks and junk around and inside fields, comments, NUL bytes and CR LF line ends.
QByteArray randomMap(std::mt19937& rng, int lines, int blankRun)
{
    // Leading zeros, 2^32 - 1 and values past 32 bits, so that overflow handling is compared as
    // well.
    const char* numbers[] = {"0", "1", "2", "3", "007", "4294967295", "4294967296",
                             "00000000000000000004", "99999999999999999999999", "12"};
    const char* junk[] = {"", " ", "\t", "\r", "\v\f", "#", "x", "-", "+", ";",
                          "\xff", "\x1c"};
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        // One line in eight is blanks only and one in eight a comment. The rest have three fields
        // with occasional junk, NUL bytes and extra semicolons.
        switch (rng() % 8) {
        case 0:
            text += QByteArray(int(rng() % (blankRun + 1)), " \t"[rng() % 2]);
            break;
        case 1:
            text += "# 1;2;3";
            break;
        default:
            for (int field = 0; field < 3; ++field) {
                if (rng() % 12 == 0)
                    text += junk[rng() % (sizeof junk / sizeof *junk)];
                text += QByteArray(int(rng() % 3), ' ');
                text += numbers[rng() % (sizeof numbers / sizeof *numbers)];
                if (rng() % 16 == 0)
                    text += (rng() % 2 ? QByteArray("\0", 1) : QByteArray(" \0", 2)) + "z";
                text += QByteArray(int(rng() % 3), ' ');
                if (field < 2 || rng() % 16 == 0)
                    text += ';';
            }
        }
        if (rng() % 20 == 0)
            text += QByteArray(int(rng() % (blankRun + 1)), ' ');
        text += rng() % 6 == 0 ? "\r\n" : "\n";
    }
    if (rng() % 2)
        text.chop(1); // the last line without its line feed
    return text;
}

// All five counters are compared, so the reader must sort every line into the same counter as the
// reference.
void expectSameReading(const TextMapReading& got, const TextMapReading& want, int round)
{
    EXPECT_EQ(got.added, want.added) << round;
    EXPECT_EQ(got.malformed, want.malformed) << round;
    EXPECT_EQ(got.repeated, want.repeated) << round;
    EXPECT_EQ(got.dropped, want.dropped) << round;
    EXPECT_EQ(got.offSensor, want.offSensor) << round;
}

void expectSameList(const std::vector<t_defpix>& got, const std::vector<t_defpix>& want,
                    unsigned count, int round)
{
    for (unsigned i = 0; i < count; ++i) {
        ASSERT_EQ(got[i].x, want[i].x) << round << " entry " << i;
        ASSERT_EQ(got[i].y, want[i].y) << round << " entry " << i;
        ASSERT_EQ(got[i].type, want[i].type) << round << " entry " << i;
    }
}

} // namespace

TEST(TextMap, ReadsAsTheListSearchingReaderDid)
{
    std::mt19937 rng(31);
    for (int round = 0; round < 3000; ++round) {
        const QByteArray text = randomMap(rng, int(rng() % 60), 8);
        // A capacity of 0 to 3 now and then makes the full-list paths run; held never exceeds
        // capacity, so the starting list stays valid.
        const unsigned capacity = rng() % 4 == 0 ? unsigned(rng() % 4) : 64;
        // Sometimes appended to a list that holds entries already.
        const unsigned held = std::min(capacity, unsigned(rng() % 3));
        std::vector<t_defpix> fast(64, t_defpix{5, 5, 5});
        // Held entries sit at (i, 1), which the small random numbers can repeat.
        for (unsigned i = 0; i < held; ++i)
            fast[i] = t_defpix{i, 1, 9};
        std::vector<t_defpix> slow = fast;
        unsigned fastCount = held;
        unsigned slowCount = held;
        // Sometimes read for a sensor that the map's small numbers straddle.
        QSize sensor;
        if (rng() % 3 == 0) {
            // Sensors of 1 to 8 pixels a side, so the numbers 0 to 3 fall both on and off them.
            const int width = int(1 + rng() % 8);
            sensor = QSize(width, int(1 + rng() % 8));
        }
        const TextMapReading got = parseTextMap(text, fast.data(), fastCount, capacity, sensor);
        const TextMapReading want =
            reference::parseTextMap(text, slow.data(), slowCount, capacity, sensor);
        ASSERT_EQ(fastCount, slowCount) << round;
        expectSameReading(got, want, round);
        expectSameList(fast, slow, fastCount, round);
    }
}

TEST(TextMap, AFileReadsAsItsBytesDoAcrossReadBlocks)
{
    // Lines and blank runs longer than a read block cross the block borders.
    std::mt19937 rng(37);
    // Each part adds 4000 random lines, a comment or blank line of 200000 to 600000 characters,
    // and 300000 to 600000 blanks before 3;3;3 and its trailing blanks. The final 4;4;4 has no
    // line feed.
    QByteArray text;
    for (int part = 0; part < 6; ++part) {
        text += randomMap(rng, 4000, 8) + "\n";
        text += QByteArray(int(200000 + rng() % 400000), part % 2 ? ' ' : '#') + "\n";
        text += QByteArray(int(300000 + rng() % 300000), ' ') + "3;3;3" + QByteArray(9, ' ');
    }
    text += "\n4;4;4";
    QTemporaryDir dir;
    const QString path = dir.filePath("map.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();

    const unsigned capacity = 40;
    std::vector<t_defpix> fromFile(capacity);
    std::vector<t_defpix> slow(capacity);
    unsigned fileCount = 0;
    unsigned slowCount = 0;
    TextMapReading got;
    ASSERT_EQ(readTextMap(path, fromFile.data(), fileCount, capacity, &got), TextMapFault::None);
    const TextMapReading want = reference::parseTextMap(text, slow.data(), slowCount, capacity);
    ASSERT_EQ(fileCount, slowCount);
    expectSameReading(got, want, 0);
    expectSameList(fromFile, slow, fileCount, 0);
    // The fixed lines give only two positions, so more than three added shows that the random
    // lines were read too.
    EXPECT_GT(want.added, 3u);
}

TEST(TextMap, AFileBeyondTheBoundIsRefusedUnread)
{
    QTemporaryDir dir;
    // Sparse files: past the bound, and past what one Qt byte array can hold (2 GiB).
    for (const qint64 size : {kTextMapMaxBytes + 1, qint64(3) << 30}) {
        const QString path = dir.filePath(QString("large-%1.txt").arg(size));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write("1;2;3\n"), 6);
            ASSERT_TRUE(file.resize(size));
        }
        std::vector<t_defpix> list(4, t_defpix{7, 7, 7});
        unsigned count = 1;
        // The file is refused before parsing, so count stays 1 and list[1] keeps its 7s.
        EXPECT_EQ(readTextMap(path, list.data(), count, 4), TextMapFault::TooLarge) << size;
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(list[1].x, 7u);
    }
    EXPECT_EQ(kTextMapMaxMiB, 256);
}

TEST(HostileInput, MutatedContainersAreReadOnlyWhenSealedAndWhole)
{
    std::vector<t_defpix> list;
    // Types 100 to 113 and positions up to (273, 117), all inside 640 x 480, since 307200 pixels
    // at width 640 make 480 rows.
    for (uint32_t i = 0; i < 40; ++i)
        list.push_back({i * 7, i * 3, 100 + i % 14});
    std::mt19937 rng(23);
    for (unsigned revision : {0u, 3u, 4u}) {
        const auto good = buildDefPixContainerBuffer(revision, 4097, list.size(), list.data(), 640,
                                                     307200);
        for (int round = 0; round < 3000; ++round) {
            std::vector<unsigned char> bytes = good;
            // One of four mutations: flip one to four bytes with a nonzero mask, cut to a shorter
            // length, append 1 to 16 bytes of one random value, or overwrite one of the first five
            // header words.
            switch (rng() % 4) {
            case 0: // flip bytes
                for (unsigned n = 1 + rng() % 4; n > 0; --n)
                    bytes[rng() % bytes.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
                break;
            case 1: // cut
                bytes.resize(rng() % bytes.size());
                break;
            case 2: // grow
                bytes.resize(bytes.size() + 1 + rng() % 16, static_cast<unsigned char>(rng()));
                break;
            default: // a size field anywhere
                if (bytes.size() >= 20) {
                    const size_t at = 4 * (rng() % 5);
                    const uint32_t v = rng();
                    for (int i = 0; i < 4; ++i)
                        bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
                }
            }
            DefPixContainer map;
            const DefPixContainerFault fault =
                readDefPixContainer(bytes.data(), bytes.size(), revision, map);
            // A refused read must leave no defects.
            if (fault != DefPixContainerFault::None) {
                EXPECT_TRUE(map.defects.empty());
                continue;
            }
            // Whatever was accepted is a whole sealed defect map of this revision.
            EXPECT_EQ(containerWordSum(bytes), 0u);
            // An accepted buffer must also carry a defect map chunk id and be exactly the 32
            // header bytes plus whole entries of this revision's size.
            EXPECT_TRUE(isDefPixChunkId(map.chunkId));
            EXPECT_EQ(bytes.size(), 32 + map.defects.size() * defPixEntrySize(revision));
        }
    }
}

TEST(HostileInput, RandomTextNeverOverrunsTheList)
{
    std::mt19937 rng(29);
    // Digits, separators, signs, CR, tab, NUL and 0xFF; semicolons and line feeds appear more than
    // once so that well-formed lines are more likely. sizeof alphabet - 1 drops the literal's
    // terminator but keeps the embedded NUL.
    const char alphabet[] = "0123456789;;;\n\n# -+\r\t\x00\xff";
    for (int round = 0; round < 2000; ++round) {
        QByteArray text;
        const int length = int(rng() % 400);
        for (int i = 0; i < length; ++i)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        std::vector<t_defpix> list(9, t_defpix{0, 0, 0});
        // The ninth slot lies past the capacity of 8 that is passed, so its marker values must
        // survive.
        list[8] = {0xDEAD, 0xBEEF, 0xF00D}; // beyond the capacity of 8
        unsigned count = 0;
        const TextMapReading r = parseTextMap(text, list.data(), count, 8);
        ASSERT_LE(count, 8u);
        // Every added position is one entry, and no two listed entries share both x and y.
        EXPECT_EQ(r.added, count);
        EXPECT_EQ(list[8].x, 0xDEADu);
        for (unsigned i = 0; i < count; ++i)
            for (unsigned j = i + 1; j < count; ++j)
                EXPECT_FALSE(list[i].x == list[j].x && list[i].y == list[j].y);
    }
}
