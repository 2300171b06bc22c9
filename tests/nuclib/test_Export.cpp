/*
 * Runs ExportNUCBinaryData end to end. A fixture builds a metadata record and two 2x1 Mono12
 * frames, exports them as FerrowG or FerrowPro files into a temporary directory, and the tests
 * read the file back and find chunks by their four-character tags. Worked byte layouts are
 * checked, along with the ordering of the two images by ideal value, gains taken from float or
 * enumerated values, and path checks. A table of refusals must leave no file behind and end with
 * an Error record, and a write to /dev/full must surface as an IO error.
 */
#include "GenericFileFormat.h"
#include "KstNUC_Export.h"
#include "KstNUC_MetaData.h"
#include "RecordCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using Bytes = std::vector<uint8_t>;
using CRV::GFF::read32;

namespace {

struct ExportFixture : ::testing::Test {
    TempDir dir;
    KstNUCMetaDataHandle meta = nullptr;
    OwnedFrame image0{2, 1, KstNUCPixelFormatMono12};
    OwnedFrame image1{2, 1, KstNUCPixelFormatMono12};

    void SetUp() override
    {
        ASSERT_EQ(CreateMetaData(&meta), KstNUCErrorSuccess);
        MetaData_AddFloatGain(meta, 2.5f);
        MetaData_AddSensorTemp(meta, 30.0f);
        MetaData_AddExposureTime(meta, 5000.0f);
        for (OwnedFrame* image : {&image0, &image1})
            image->frame = KstNUCFrame{KstNUCPixelFormatMono12, image->storage.data(), 4, 2, 1, 0};
        // All values fit in 12 bits, and the export tests look for these exact words in the
        // output, unpacked for FerrowG and packed for FerrowPro.
        image0.words()[0] = 0x0111;
        image0.words()[1] = 0x0222;
        image1.words()[0] = 0x0ABC;
        image1.words()[1] = 0x0DEF;
    }
    // RefusalTable also calls TearDown and SetUp by hand, so each SetUp must be paired with this
    // free.
    void TearDown() override { FreeMetaData(meta); }

    // By default image0 gets the lower ideal value (100) and image1 the higher (1000). The 9 in
    // the export parameters is what the FerrowPro test finds in the low half of the FCO1 word.
    KstNUCError exportTo(int32_t type, const std::string& path, uint32_t ideal0 = 100, uint32_t ideal1 = 1000)
    {
        return ExportNUCBinaryData(meta, KstNUCExportParams{type, path.c_str(), 9}, &image0.frame, ideal0,
                                   &image1.frame, ideal1);
    }
};

// Scans forward from from for the first offset where four bytes equal tag, and returns npos once
// fewer than four bytes remain.
size_t findTag(const Bytes& bytes, const char* tag, size_t from = 0)
{
    for (size_t i = from; i + 4 <= bytes.size(); ++i)
        if (std::equal(tag, tag + 4, bytes.begin() + i))
            return i;
    return std::string::npos;
}

}  // namespace

TEST_F(ExportFixture, FerrowGWorkedExample)
{
    const std::string path = dir.file("g.bin");
    ASSERT_EQ(exportTo(KstNUCExportTypeFerrowG, path), KstNUCErrorSuccess);
    const Bytes file = readFile(path);
    // 92 is a 60-byte head plus two NMSD chunks of 16 bytes. The NMSD length counts its own tag
    // and length word, so 16 = 8 + a 4-byte ideal value + 4 pixel bytes.
    ASSERT_EQ(file.size(), 92u);
    EXPECT_EQ(read32(file, 52), 25u);  // float gain 2.5 times 10
    // A sensor temperature of 30.0 is stored as a signed 32-bit integer in thousandths, 30000.
    EXPECT_EQ(static_cast<int32_t>(read32(file, 56)), 30000);
    const size_t first = findTag(file, "NMSD");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(read32(file, first + 4), 16u);
    EXPECT_EQ(read32(file, first + 8), 100u);
    // FerrowG copies the pixels unpacked as little-endian 16-bit words, so 0x0111 appears as 11
    // 01.
    EXPECT_EQ(Bytes(file.begin() + first + 12, file.begin() + first + 16), (Bytes{0x11, 0x01, 0x22, 0x02}));
    EXPECT_EQ(read32(file, first + 16 + 8), 1000u);
    EXPECT_EQ(Bytes(file.begin() + first + 28, file.begin() + first + 32), (Bytes{0xBC, 0x0A, 0xEF, 0x0D}));
}

TEST_F(ExportFixture, FerrowProWorkedExample)
{
    const std::string path = dir.file("pro.bin");
    ASSERT_EQ(exportTo(KstNUCExportTypeFerrowPro, path), KstNUCErrorSuccess);
    const Bytes file = readFile(path);
    // 186 is the 52-byte head, plus an IF01 block of 8 + 112 bytes, plus a PDA1 chunk of 8 + 6
    // packed bytes.
    ASSERT_EQ(file.size(), 186u);
    EXPECT_EQ(read32(file, 20), 9u);  // FCO1 low half
    const size_t block = findTag(file, "IF01");
    EXPECT_EQ(read32(file, static_cast<uint32_t>(block + 4)), 112u);
    const size_t dset = findTag(file, "DSET");
    // Words 4 and 5 are height 1 and width 2, in the same slot order as the DSET check in
    // test_FileFormats. Word 2 is 3, half of the 6 packed data bytes.
    const std::vector<uint32_t> words{0, 3, 1, 1, 2, 0, 0};
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(read32(file, static_cast<uint32_t>(dset + 8 + 4 * i)), words[i]) << i;
    EXPECT_EQ(read32(file, static_cast<uint32_t>(findTag(file, "PFMT") + 8)), 12u);
    // FerrowPro's AGAN holds the gain times 10000, so 2.5 gives 25000, while FerrowG stored it
    // times 10.
    EXPECT_EQ(read32(file, static_cast<uint32_t>(findTag(file, "AGAN") + 8)), 25000u);
    const size_t spov = findTag(file, "SPOV");
    // SPOV lists both ideal values, lowest first.
    EXPECT_EQ(read32(file, static_cast<uint32_t>(spov + 8)), 100u);
    EXPECT_EQ(read32(file, static_cast<uint32_t>(spov + 12)), 1000u);
    const size_t pda = findTag(file, "PDA1");
    EXPECT_EQ(read32(file, static_cast<uint32_t>(pda + 4)), 6u);
    // 0x111, 0x222 packed to 12 bits, then 0xABC, 0xDEF.
    EXPECT_EQ(Bytes(file.begin() + pda + 8, file.end()), (Bytes{0x11, 0x21, 0x22, 0xBC, 0xFA, 0xDE}));
}

TEST_F(ExportFixture, OrdersByIdealValueAndEnumeratedGains)
{
    // The enumerated gain replaces the float gain from SetUp. Gain2 is stored as 2 in FerrowG and
    // as 20000 in FerrowPro.
    MetaData_AddEnumGain(meta, "Gain2");
    const std::string g = dir.file("g.bin"), pro = dir.file("pro.bin");
    // The ideal values are passed highest first. The export still writes the set with the smaller
    // value first, so image1 (500) leads and image0 (3000) follows.
    ASSERT_EQ(exportTo(KstNUCExportTypeFerrowG, g, 3000, 500), KstNUCErrorSuccess);
    const Bytes file = readFile(g);
    EXPECT_EQ(read32(file, 52), 2u);
    const size_t first = findTag(file, "NMSD");
    EXPECT_EQ(read32(file, static_cast<uint32_t>(first + 8)), 500u);
    EXPECT_EQ(file[first + 12], 0xBC);  // image1 first
    EXPECT_EQ(read32(file, static_cast<uint32_t>(first + 24)), 3000u);
    ASSERT_EQ(exportTo(KstNUCExportTypeFerrowPro, pro), KstNUCErrorSuccess);
    const Bytes proFile = readFile(pro);
    EXPECT_EQ(read32(proFile, static_cast<uint32_t>(findTag(proFile, "AGAN") + 8)), 20000u);
}

TEST_F(ExportFixture, EqualIdealValues)
{
    const std::string g = dir.file("g.bin"), pro = dir.file("pro.bin");
    // FerrowG refuses two equal ideal values with an internal fault and writes nothing. FerrowPro
    // accepts them and keeps one set point (SPOV length 4) and one image's data: 2 pixels at 12
    // bits is 3 bytes.
    EXPECT_EQ(exportTo(KstNUCExportTypeFerrowG, g, 700, 700), KstNUCErrorInternalFault);
    EXPECT_FALSE(fileExists(g));
    ASSERT_EQ(exportTo(KstNUCExportTypeFerrowPro, pro, 700, 700), KstNUCErrorSuccess);
    const Bytes file = readFile(pro);
    EXPECT_EQ(read32(file, static_cast<uint32_t>(findTag(file, "SPOV") + 4)), 4u);
    EXPECT_EQ(read32(file, static_cast<uint32_t>(findTag(file, "PDA1") + 4)), 3u);
}

TEST_F(ExportFixture, PathChecks)
{
    RecordCapture capture;
    const std::string existing = dir.file("keep.bin");
    writeFile(existing, "old");
    // All three paths are refused with BadParameter, and each leaves the same last logged text.
    for (const char* path : {"", "out.bin", "/"}) {
        EXPECT_EQ(exportTo(KstNUCExportTypeFerrowG, path), KstNUCErrorBadParameter) << path;
        EXPECT_EQ(capture.of("ExportNUCBinaryData").back().text, "failed. Path is not a regular filename.");
    }
    // A null path is refused the same way.
    EXPECT_EQ(ExportNUCBinaryData(meta, KstNUCExportParams{0, nullptr, 0}, &image0.frame, 1, &image1.frame, 2),
              KstNUCErrorBadParameter);
    // A path ending in a slash, or a file in a directory that does not exist, gets past the name
    // check and fails only when the file is created.
    EXPECT_EQ(exportTo(KstNUCExportTypeFerrowG, dir.path() + "/"), KstNUCErrorIO);
    EXPECT_EQ(exportTo(KstNUCExportTypeFerrowG, dir.file("missing/out.bin")), KstNUCErrorIO);
    EXPECT_EQ(capture.of("ExportNUCBinaryData").back().text, "could not create output file");
    // A refusal after the path check leaves an existing file alone.
    image1.frame.pixelFormat = KstNUCPixelFormatMono16;
    // Mono16 on image1 is refused for FerrowG, and the file written as "old" still holds exactly
    // those three bytes.
    EXPECT_EQ(exportTo(KstNUCExportTypeFerrowG, existing), KstNUCErrorNotSupported);
    EXPECT_EQ(readFile(existing), (Bytes{'o', 'l', 'd'}));
}

TEST_F(ExportFixture, RefusalTable)
{
    // Each case changes a fresh fixture, exports with the given type, and expects the result code,
    // no output file, and an Error-level last record with the given text.
    struct Case {
        const char* name;
        void (*change)(ExportFixture&);
        int32_t type;
        KstNUCError result;
        const char* text;
    } cases[] = {
        {"exportType 2", [](ExportFixture&) {}, 2, KstNUCErrorNotSupported, "failed"},
        {"no gain", [](ExportFixture& f) { f.meta->gainType = 0; }, 0, KstNUCErrorNotSupported,
         "failed: gain type not supported."},
        {"Mono16 FerrowG",
         [](ExportFixture& f) { f.image0.frame.pixelFormat = f.image1.frame.pixelFormat = KstNUCPixelFormatMono16; }, 0,
         KstNUCErrorNotSupported, "failed. FerrowG supports pixel formats 'Mono12' or 'Mono14' only."},
        {"Mono8 FerrowPro",
         [](ExportFixture& f) { f.image0.frame.pixelFormat = f.image1.frame.pixelFormat = KstNUCPixelFormatMono8; }, 1,
         KstNUCErrorNotSupported, "failed. FerrowPro supports pixel formats 'Mono12' or 'Mono14' only."},
        {"no pixels", [](ExportFixture& f) { f.image1.frame.imageData = nullptr; }, 0, KstNUCErrorNoData, "failed"},
        {"different sizes", [](ExportFixture& f) { f.image1.frame.width = 1, f.image1.frame.bufferSize = 2; }, 1,
         KstNUCErrorWrongSize, "failed"},
        {"buffer size", [](ExportFixture& f) { f.image0.frame.bufferSize = 6; }, 0, KstNUCErrorInternalFault,
         "export failed"},
        {"FerrowG too wide",
         [](ExportFixture& f) {
             // A width of 0x10000 is one past the 65535 limit named in the expected message.
             for (OwnedFrame* image : {&f.image0, &f.image1})
                 image->frame.width = 0x10000, image->frame.height = 0;
         },
         0, KstNUCErrorWrongSize, "failed. FerrowG images are at most 65535 pixels wide and high."},
        {"FerrowPro lengths beyond 32 bits",
         [](ExportFixture& f) {
             // 2 x 65535 x 32767 = 4,294,770,690 bytes per image fits in 32 bits on its own, but
             // the data of both images together does not.
             for (OwnedFrame* image : {&f.image0, &f.image1})
                 image->frame.width = 65535, image->frame.height = 32767, image->frame.bufferSize = 2u * 65535 * 32767;
         },
         1, KstNUCErrorWrongSize, "failed. Images too large for the file's 32-bit lengths."},
    };
    for (const Case& c : cases) {
        // Calling TearDown and then SetUp gives each case a new metadata record and fresh frames,
        // so one case's change never reaches the next. The capture is created afterwards, so it
        // holds only this case's records.
        ExportFixture::TearDown();
        ExportFixture::SetUp();
        RecordCapture capture;
        c.change(*this);
        const std::string path = dir.file("never.bin");
        EXPECT_EQ(exportTo(c.type, path), c.result) << c.name;
        EXPECT_FALSE(fileExists(path)) << c.name;
        const auto records = capture.of("ExportNUCBinaryData");
        ASSERT_FALSE(records.empty());
        if (c.text) {
            EXPECT_EQ(records.back().text, c.text) << c.name;
        }
        EXPECT_EQ(records.back().level, Log::Level::Error);
    }
}

// Failure records carry boolean fields as the strings "true" and "false". The field that appears
// is the one for the check that failed.
TEST_F(ExportFixture, BooleanFieldsInRecords)
{
    RecordCapture capture;
    EXPECT_EQ(exportTo(2, dir.file("x.bin")), KstNUCErrorNotSupported);
    EXPECT_EQ(capture.of("ExportNUCBinaryData").back().field("exportType"), "true");
    meta->gainType = 0;
    EXPECT_EQ(exportTo(0, dir.file("x.bin")), KstNUCErrorNotSupported);
    EXPECT_EQ(capture.of("ExportNUCBinaryData").back().field("gainType"), "false");
}

TEST_F(ExportFixture, WriteFailureIsReported)
{
    // Skipped where /dev/full is absent. Writes there fail for lack of space, and the export must
    // report that as KstNUCErrorIO.
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(exportTo(KstNUCExportTypeFerrowG, "/dev/full"), KstNUCErrorIO);
}
