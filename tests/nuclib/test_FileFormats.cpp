/*
 * Checks the byte layouts built by the GFF FerrowPro NUC and defect-pixel writers and by
 * FGF::CreateFileNucFerrowG, plus the helpers they share: coordinate lists, bit packing and
 * little-endian readers. The files are sequences of tagged chunks (a four-character tag, then a
 * 32-bit length), and the tests walk them at fixed offsets summed from those sizes. Small helpers
 * read a tag, a word or float bits at an offset. Two builders make NucData sets whose pixel data
 * are counting bytes, so copied ranges are easy to spot.
 */
#include "FerrowGFormat.h"
#include "GenericFileFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace CRV;
using Bytes = GFF::Bytes;

namespace {

std::string tagAt(const Bytes& bytes, size_t offset) { return std::string(bytes.begin() + offset, bytes.begin() + offset + 4); }
uint32_t u32(const Bytes& bytes, size_t offset) { return GFF::read32(bytes, static_cast<uint32_t>(offset)); }
// Copies the stored word's bits into a float, so float chunks compare exactly rather than by
// converted value.
float f32(const Bytes& bytes, size_t offset)
{
    const uint32_t bits = u32(bytes, offset);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Builds a 3-wide, 2-high set with fixed metadata. Its data holds the bytes 0, 1, 2 and so on,
// sized by dataBytes independently of the dimensions.
GFF::NucData nucSet(size_t dataBytes, std::vector<int32_t> setPoints)
{
    GFF::NucData set;
    set.height = 2;
    set.width = 3;
    set.extraWord1 = 7;
    set.extraWord2 = 8;
    set.gain = 1.5f;
    set.temperature = 40.0f;
    set.exposure = 1000.0f;
    set.pixelFormat = GFF::PixelFormatMono12Packed;
    set.setPoints = std::move(setPoints);
    set.data.resize(dataBytes);
    for (size_t i = 0; i < dataBytes; ++i)
        set.data[i] = static_cast<uint8_t>(i);
    return set;
}

}  // namespace

TEST(GenericFileFormat, EmptyNucFileHasHeadAndEmptyData)
{
    // With no sets the file is only the fixed head and an empty PDA1 chunk: 52 + 8 = 60 bytes,
    // with no IF01 block.
    const Bytes file = GFF::CreateFileNucFerrowPro({}, 5);
    ASSERT_EQ(file.size(), 60u);
    EXPECT_EQ(tagAt(file, 0), "PTY1");
    EXPECT_EQ(u32(file, 4), 4u);
    EXPECT_EQ(tagAt(file, 8), "FPN1");
    EXPECT_EQ(tagAt(file, 12), "FCO1");
    EXPECT_EQ(u32(file, 16), 8u);
    // The FCO1 payload is the caller's word, low byte first, followed by the fixed bytes 0 0 0 2.
    EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 28), (Bytes{5, 0, 0, 0, 0, 0, 0, 2}));
    EXPECT_EQ(tagAt(file, 28), "FPT1");
    EXPECT_EQ(u32(file, 36), 4u);
    EXPECT_EQ(tagAt(file, 40), "DFMT");
    // DFMT is 17 in FerrowPro files; the Sentra defect file below carries 16.
    EXPECT_EQ(u32(file, 48), 17u);
    EXPECT_EQ(tagAt(file, 52), "PDA1");
    EXPECT_EQ(u32(file, 56), 0u);
}

TEST(GenericFileFormat, FcoWordKeepsTheCallersValueAndTag)
{
    const Bytes file = GFF::CreateFileNucFerrowPro({}, 0xFFFFFFFFu);
    EXPECT_EQ(Bytes(file.begin() + 20, file.begin() + 28), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}));
}

TEST(GenericFileFormat, OneSetBlockLayout)
{
    // One set adds a 112-byte IF01 block at offset 52. Walking its chunks from 60, each step moves
    // 8 plus the chunk length, and the walk must end exactly on PDA1 at 172.
    const Bytes file = GFF::CreateFileNucFerrowPro({nucSet(6, {100, 1000})}, 0);
    ASSERT_EQ(tagAt(file, 52), "IF01");
    EXPECT_EQ(u32(file, 56), 112u);
    size_t at = 60;
    // Checks the tag and length at the cursor, then moves past the chunk. Each chunk's values are
    // therefore checked before its call, while at still points at it.
    const auto expectChunk = [&](const char* tag, uint32_t length) {
        EXPECT_EQ(tagAt(file, at), tag);
        EXPECT_EQ(u32(file, at + 4), length) << tag;
        at += 8 + length;
    };
    // INDX holds the set's index, 0 for the first set.
    EXPECT_EQ(u32(file, at + 8), 0u);
    expectChunk("INDX", 4);
    // Word 1 is the set's byte offset into the PDA1 data and word 2 is half its byte count (6
    // bytes gives 3). Height 2, width 3 and the extra words 7 and 8 follow.
    const std::vector<uint32_t> dset{0, 3, 1, 2, 3, 7, 8};
    for (size_t i = 0; i < dset.size(); ++i)
        EXPECT_EQ(u32(file, at + 8 + 4 * i), dset[i]) << "DSET word " << i + 1;
    expectChunk("DSET", 28);
    // PFMT stores 12 for Mono12Packed.
    EXPECT_EQ(u32(file, at + 8), 12u);
    expectChunk("PFMT", 4);
    EXPECT_EQ(f32(file, at + 8), 40.0f);
    expectChunk("TMP1", 4);
    // AGAN is the gain times 10000: 1.5 gives 15000.
    EXPECT_EQ(u32(file, at + 8), 15000u);
    expectChunk("AGAN", 4);
    EXPECT_EQ(f32(file, at + 8), 1000.0f);
    expectChunk("EXP1", 4);
    // Two set points make SPOV 8 bytes long.
    EXPECT_EQ(u32(file, at + 8), 100u);
    EXPECT_EQ(u32(file, at + 12), 1000u);
    expectChunk("SPOV", 8);
    EXPECT_EQ(at, 60u + 112u);
    EXPECT_EQ(tagAt(file, at), "PDA1");
    EXPECT_EQ(u32(file, at + 4), 6u);
    EXPECT_EQ(Bytes(file.begin() + at + 8, file.end()), (Bytes{0, 1, 2, 3, 4, 5}));
}

TEST(GenericFileFormat, OptionalChunksAndSetPointCount)
{
    // A single set point shrinks SPOV to 4 bytes, so the block is 108. usedBits and blackLevel
    // each add a 12-byte chunk, making 132.
    EXPECT_EQ(u32(GFF::CreateFileNucFerrowPro({nucSet(6, {100})}, 0), 56), 108u);
    GFF::NucData full = nucSet(6, {100});
    full.usedBits = 12;
    full.blackLevel = 64;
    const Bytes file = GFF::CreateFileNucFerrowPro({full}, 0);
    EXPECT_EQ(u32(file, 56), 108u + 24u);
    // BLM1 holds the black level as float bits, just before SPOV.
    const size_t blm = 60 + 108 + 24 - 12 - 12;
    EXPECT_EQ(tagAt(file, blm), "BLM1");
    EXPECT_EQ(f32(file, blm + 8), 64.0f);
}

TEST(GenericFileFormat, OffsetsAndCountsOfSeveralSets)
{
    // With sets of 100 and 60 bytes, the second block starts right after the first's 8 + 108
    // bytes. Its DSET offset is 100, where the first set's data ends, and PDA1 joins both sets
    // into 160 bytes.
    const Bytes file = GFF::CreateFileNucFerrowPro({nucSet(100, {1}), nucSet(60, {2})}, 0);
    const size_t first = 52, second = first + 8 + 108;
    EXPECT_EQ(u32(file, first + 8 + 12 + 8), 0u);
    EXPECT_EQ(u32(file, first + 8 + 12 + 12), 50u);
    EXPECT_EQ(tagAt(file, second), "IF01");
    EXPECT_EQ(u32(file, second + 8 + 12 + 8), 100u);
    EXPECT_EQ(u32(file, second + 8 + 12 + 12), 30u);
    const size_t pda = second + 8 + 108;
    EXPECT_EQ(tagAt(file, pda), "PDA1");
    EXPECT_EQ(u32(file, pda + 4), 160u);
    EXPECT_EQ(file.size(), pda + 8 + 160);
}

TEST(GenericFileFormat, GainScalingTruncatesAndSaturates)
{
    struct Case {
        float gain;
        uint32_t stored;
    } cases[] = {{1.5f, 15000}, {-2.0f, 0}, {2.5f, 25000}, {std::nanf(""), 0}, {1e30f, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        GFF::NucData set = nucSet(0, {1});
        set.gain = c.gain;
        const Bytes file = GFF::CreateFileNucFerrowPro({set}, 0);
        // This is the offset of the AGAN value: block payload at 60, then INDX 12, DSET 36, PFMT
        // 12 and TMP1 12, plus AGAN's own 8-byte header.
        EXPECT_EQ(u32(file, 60 + 12 + 36 + 12 + 12 + 8), c.stored) << c.gain;
    }
}

TEST(GenericFileFormat, DefectPixelFiles)
{
    // One coordinate pair gives an 8-byte list, which both defect-pixel files below use.
    const Bytes set = GFF::CoordsToVector({{1, 2}});
    const Bytes sentra = GFF::CreateFileDpcSentra(set, 640, 480, 25.0f, 10.0f, 3);
    EXPECT_EQ(tagAt(sentra, 8), "DPC1");
    EXPECT_EQ(tagAt(sentra, 28), "DCT1");
    EXPECT_EQ(u32(sentra, 36), 2u);
    EXPECT_EQ(u32(sentra, 48), 16u);
    ASSERT_EQ(tagAt(sentra, 52), "IF01");
    EXPECT_EQ(u32(sentra, 56), 12u + 36u + 12u + 12u);  // no AGAN without a gain
    // A defect set's DSET holds offset 0, the 8-byte list counted as 4, then 0, and the two
    // dimension arguments 640 and 480.
    const std::vector<uint32_t> dset{0, 4, 0, 640, 480, 0, 0};
    for (size_t i = 0; i < dset.size(); ++i)
        EXPECT_EQ(u32(sentra, 60 + 12 + 8 + 4 * i), dset[i]) << i;

    // The FerrowPro defect file takes two copies of the set. Its DCT1 value (3) and DFMT (17)
    // differ from the Sentra file's 2 and 16, and the 2.0 gain adds a 12-byte AGAN, so each block
    // is 84 bytes.
    const Bytes pro = GFF::CreateFileDpcFerrowPro({set, set}, 640, 480, 2.0f, 25.0f, 10.0f, 3);
    EXPECT_EQ(u32(pro, 36), 3u);
    EXPECT_EQ(u32(pro, 48), 17u);
    const size_t secondBlock = 52 + 8 + 84;
    EXPECT_EQ(tagAt(pro, secondBlock), "IF01");
    EXPECT_EQ(u32(pro, secondBlock + 8 + 8), 1u);       // INDX counts the sets
    EXPECT_EQ(u32(pro, secondBlock + 8 + 12 + 8), 8u);  // offset after the first set
    EXPECT_EQ(tagAt(pro, 52 + 8 + 12 + 36 + 12), "AGAN");
    EXPECT_EQ(u32(pro, 52 + 8 + 12 + 36 + 12 + 8), 20000u);
}

TEST(GenericFileFormat, CoordinateLists)
{
    // Each coordinate becomes a 16-bit little-endian word: x keeps its low 14 bits with 0x4000
    // set, and y keeps its low 14 bits. Two 0xC000 words end every list, so an empty list is just
    // that marker. For example, 0xFFFF becomes 0x7FFF and 0x4001 becomes 0x0001.
    EXPECT_EQ(GFF::CoordsToVector({{1, 2}}), (Bytes{0x01, 0x40, 0x02, 0x00, 0x00, 0xC0, 0x00, 0xC0}));
    EXPECT_EQ(GFF::CoordsToVector({}), (Bytes{0x00, 0xC0, 0x00, 0xC0}));
    EXPECT_EQ(GFF::CoordsToVector({{0xFFFF, 0x4001}}), (Bytes{0xFF, 0x7F, 0x01, 0x00, 0x00, 0xC0, 0x00, 0xC0}));
}

TEST(GenericFileFormat, BitPacking)
{
    struct Case {
        std::vector<uint16_t> samples;
        int bits;
        Bytes packed;
    } cases[] = {
        {{0xFFF, 0x001}, 12, {0xFF, 0x1F, 0x00}},
        {{0x3FFF}, 14, {0xFF, 0x3F}},
        {{0xFFFF}, 12, {0xFF, 0x0F}},
        {{}, 12, {}},
        {{0x3FF, 0x000, 0x3FF, 0x000}, 10, {0xFF, 0x03, 0xF0, 0x3F, 0x00}},
    };
    // Samples are packed low bits first into one continuous bit stream. Bits above the width are
    // dropped (0xFFFF at 12 bits gives FF 0F), and a partial last byte is filled with zeros. Four
    // 10-bit samples take exactly 5 bytes.
    for (const Case& c : cases)
        EXPECT_EQ(GFF::ConvertMonoToMonoPacked(c.samples, c.bits), c.packed) << c.bits;
    EXPECT_TRUE(GFF::PixelformatIsPacked(GFF::PixelFormatMono12Packed));
    EXPECT_FALSE(GFF::PixelformatIsPacked(GFF::PixelFormatMono8));
    EXPECT_FALSE(GFF::PixelformatIsPacked(GFF::PixelFormatMono16));
}

TEST(GenericFileFormat, Readers)
{
    const Bytes bytes{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(GFF::read8(bytes, 7), 8);
    // Reading one byte past the end throws std::out_of_range.
    EXPECT_THROW(GFF::read8(bytes, 8), std::out_of_range);
    EXPECT_EQ(GFF::read16(bytes, 1), 0x0302);
    EXPECT_EQ(GFF::read64(bytes, 0), 0x0807060504030201ull);
}

namespace {
// Holds two images' worth of 16-bit pixels (2 x 2 x width x height bytes) and two set points, 500
// and 3000. usedBits is set because FerrowG refuses a set without it.
GFF::NucData ferrowGSet(uint32_t width, uint32_t height)
{
    GFF::NucData set;
    set.width = width;
    set.height = height;
    set.usedBits = 12;
    set.setPoints = {500, 3000};
    // The uint64_t keeps width x height from wrapping in 32 bits.
    set.data.resize(2 * 2 * uint64_t{width} * height);
    for (size_t i = 0; i < set.data.size(); ++i)
        set.data[i] = static_cast<uint8_t>(i + 1);
    return set;
}
}  // namespace

TEST(FerrowGFormat, LayoutOfAFourByTwoPair)
{
    GFF::NucData set = ferrowGSet(4, 2);
    set.exposure = 125.9f;
    set.gain = 7.9f;
    set.temperature = -3.2f;
    const Bytes file = FGF::CreateFileNucFerrowG(set);
    // 116 is the 60-byte head plus two NMSD chunks of 8 + 4 + 16 bytes, each carrying one half of
    // data.
    ASSERT_EQ(file.size(), 116u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), (Bytes{'N', 'U', 'C', 0, 12, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 36),
              (Bytes{'N', 'C', 'D', 'H', 23, 0, 0, 0, 1, 0, 0, 0, 'N', 'M', 'S', 'C', 2, 4, 0, 2, 0, 2, 12, 0}));
    EXPECT_EQ(tagAt(file, 36), "NMSH");
    EXPECT_EQ(u32(file, 40), 24u);
    // Exposure 125.9 is stored as the 64-bit integer 125, gain 7.9 is truncated to 7, and
    // temperature -3.2 is stored in thousandths as -3200.
    EXPECT_EQ(GFF::read64(file, 44), 125u);
    EXPECT_EQ(u32(file, 52), 7u);
    EXPECT_EQ(static_cast<int32_t>(u32(file, 56)), -3200);
    EXPECT_EQ(tagAt(file, 60), "NMSD");
    // NMSD length 28 = an 8-byte header + a 4-byte set point + 16 data bytes.
    EXPECT_EQ(u32(file, 64), 28u);
    EXPECT_EQ(u32(file, 68), 500u);
    EXPECT_EQ(Bytes(file.begin() + 72, file.begin() + 88), Bytes(set.data.begin(), set.data.begin() + 16));
    EXPECT_EQ(tagAt(file, 88), "NMSD");
    EXPECT_EQ(u32(file, 96), 3000u);
    EXPECT_EQ(Bytes(file.begin() + 100, file.end()), Bytes(set.data.begin() + 16, set.data.end()));
}

TEST(FerrowGFormat, PaddingAndValueConversions)
{
    // A 3x1 set has 6 data bytes per image, so NMSD is 18 bytes. It is followed by 2 zero bytes,
    // which moves the next tag from 78 to 80.
    GFF::NucData set = ferrowGSet(3, 1);
    set.temperature = 0.5f;
    set.exposure = -4.0f;
    set.gain = -1.0f;
    const Bytes file = FGF::CreateFileNucFerrowG(set);
    ASSERT_EQ(file.size(), 60u + 2 * (18u + 2u));
    EXPECT_EQ(u32(file, 64), 18u);
    EXPECT_EQ(Bytes(file.begin() + 78, file.begin() + 80), (Bytes{0, 0}));
    EXPECT_EQ(tagAt(file, 80), "NMSD");
    // Negative exposure and gain are stored as 0, and a temperature of 0.5 becomes 500.
    EXPECT_EQ(GFF::read64(file, 44), 0u);
    EXPECT_EQ(u32(file, 52), 0u);
    EXPECT_EQ(u32(file, 56), 500u);

    set.temperature = -999.0f;
    // The metadata default of -999 is stored as -999000.
    EXPECT_EQ(static_cast<int32_t>(u32(FGF::CreateFileNucFerrowG(set), 56)), -999000);
}

TEST(FerrowGFormat, RefusalsAndSixteenBitDimensions)
{
    GFF::NucData one = ferrowGSet(2, 1);
    one.setPoints = {5};
    // A single set point makes FerrowG return an empty vector instead of a file.
    EXPECT_TRUE(FGF::CreateFileNucFerrowG(one).empty());
    GFF::NucData noBits = ferrowGSet(2, 1);
    noBits.usedBits.reset();
    // Without usedBits the result is empty as well.
    EXPECT_TRUE(FGF::CreateFileNucFerrowG(noBits).empty());

    GFF::NucData wide = ferrowGSet(1, 1);
    wide.width = 65536 + 4;
    // A width of 65540 keeps only its low 16 bits in the file: 4.
    EXPECT_EQ(GFF::read16(FGF::CreateFileNucFerrowG(wide), 29), 4);
}
