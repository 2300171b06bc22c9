// GenICam file access: round trips through the 64 KiB protocol, the state rules of the file
// operations, per-entry chunk ids, and the file listing with the free size.

#include "SdkTestSupport.h"

using namespace sdktest;

namespace {

// Returns -999 when the feature is missing or the read fails, after a non-fatal failure has been
// recorded, so the caller's comparison fails too instead of the test stopping.
int64_t IntValue(KstCPP::Camera& camera, const char* name) {
    int64_t value = -999;
    KstCPP::FeaturePtr f = FeatureOf(camera, name);
    EXPECT_TRUE(f) << name;
    if (f) {
        EXPECT_EQ(f->GetValue(value), KstErrorSuccess) << name;
    }
    return value;
}

// The result of setting the selector is not checked; only the execute command's code is returned.
KstErrorType RunFileOperation(KstCPP::Camera& camera, const char* operation) {
    FeatureOf(camera, "FileOperationSelector")->SetValue(operation);
    return FeatureOf(camera, "FileOperationExecute")->RunCommand();
}

// A camera added with one listed file entry and storage for `capacity` bytes, opened.
KstCPP::CameraPtr OpenSmallCamera(const std::string& id, int capacity) {
    // The capacity is spliced into the XML attribute as decimal text; if AddCamera reports
    // failure, nullptr is returned and no open is attempted.
    KstSim::CameraDescription description;
    description.id = id;
    description.modelXml = R"(<CameraModel vendor="Halvard Imaging" model="HX-10M" transport="GEV"><FileAccess capacity=")" +
                           std::to_string(capacity) + R"("><File entry="Userfile" list="true"/></FileAccess></CameraModel>)";
    return KstSim::AddCamera(description) ? OpenCamera(id) : nullptr;
}

}  // namespace

// No fixture state: each test opens and closes its own cameras.
class FileAccessTest : public SdkTest {};

TEST_F(FileAccessTest, RoundTripWithShortLastChunk) {
    // The GigE camera takes "FileAccessLength" from the client; the USB3 camera's is read-only.
    for (const std::string& id : {kGigE, kUsb}) {
        SCOPED_TRACE(id);
        KstCPP::CameraPtr camera = OpenCamera(id);
        ASSERT_TRUE(camera);
        // The size is 2 × 65536 + 32768 + 123 = 163963 bytes, that is, two full 64 KiB chunks and
        // then a short third chunk of 32891 bytes at offset 131072.
        const std::vector<uint8_t> bytes = Pattern(2 * 65536 + 32768 + 123, 7);
        ASSERT_EQ(Upload(*camera, "Userfile", "calibration.bin", bytes), KstErrorSuccess);
        std::vector<uint8_t> back;
        ASSERT_EQ(Download(*camera, "Userfile", "calibration.bin", back), KstErrorSuccess);
        EXPECT_EQ(back, bytes);
        std::vector<uint8_t> stored;
        // The simulator's stored copy is compared too, so a download that matches could not hide a
        // wrong store.
        ASSERT_TRUE(KstSim::ReadCameraFile(id, "Userfile", "calibration.bin", stored));
        EXPECT_EQ(stored, bytes);
        camera->Close();
    }
    // The chunks went at the offsets the client chose, the last one short.
    const auto log = KstSim::OperationLog(kGigE);
    // The log line reads offset then length: 131072 = 2 × 65536 and 32891 = 163963 − 131072. Only
    // the GigE camera's log is checked.
    EXPECT_NE(std::find(log.begin(), log.end(), "Run FileOperationExecute Write 131072 32891"), log.end());
}

TEST_F(FileAccessTest, SingleFileEntriesAndEmptyFiles) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    const std::vector<uint8_t> map = Pattern(65536, 3);  // exactly one chunk
    ASSERT_EQ(Upload(*camera, "ShadingMap1", "ShadingMap1", map), KstErrorSuccess);
    std::vector<uint8_t> back;
    ASSERT_EQ(Download(*camera, "ShadingMap1", "", back), KstErrorSuccess);  // the entry is the file
    EXPECT_EQ(back, map);

    // An empty upload succeeds and reads back as zero bytes.
    ASSERT_EQ(Upload(*camera, "Userfile", "empty.txt", {}), KstErrorSuccess);
    ASSERT_EQ(Download(*camera, "Userfile", "empty.txt", back), KstErrorSuccess);
    EXPECT_TRUE(back.empty());
    camera->Close();
}

TEST_F(FileAccessTest, OperationsFollowTheFileState) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    KstCPP::FeaturePtr selector = FeatureOf(*camera, "FileSelector");
    KstCPP::FeaturePtr name = FeatureOf(*camera, "Filename");
    KstCPP::FeaturePtr mode = FeatureOf(*camera, "FileOpenMode");

    // This sets up a Read open of a name that Userfile does not hold.
    ASSERT_EQ(selector->SetValue("Userfile"), KstErrorSuccess);
    ASSERT_EQ(name->SetValue("missing.bin"), KstErrorSuccess);
    ASSERT_EQ(mode->SetValue("Read"), KstErrorSuccess);
    EXPECT_NE(RunFileOperation(*camera, "Open"), KstErrorSuccess);   // reading a file that is not there
    EXPECT_NE(RunFileOperation(*camera, "Write"), KstErrorSuccess);  // nothing open
    EXPECT_NE(RunFileOperation(*camera, "Close"), KstErrorSuccess);

    // Modes the entry does not allow are refused when they are set.
    ASSERT_EQ(selector->SetValue("DefPixMap0"), KstErrorSuccess);  // factory map: read only
    EXPECT_EQ(mode->SetValue("Write"), KstErrorInvalidValue);
    EXPECT_EQ(mode->SetValue("ReadWrite"), KstErrorInvalidValue);
    EXPECT_EQ(mode->SetValue("Read"), KstErrorSuccess);
    // Firmware is the opposite of DefPixMap0 and accepts Write but not Read.
    ASSERT_EQ(selector->SetValue("Firmware"), KstErrorSuccess);
    EXPECT_EQ(mode->SetValue("Read"), KstErrorInvalidValue);
    EXPECT_EQ(mode->SetValue("Write"), KstErrorSuccess);

    // Open for writing starts new content; a read in write mode fails; Delete needs no Open.
    ASSERT_EQ(Upload(*camera, "Userfile", "a.txt", Pattern(1000, 1)), KstErrorSuccess);
    // a.txt now holds 1000 bytes, so a FileSize of 0 after the write-mode open and close shows
    // that the open discarded the old content.
    ASSERT_EQ(selector->SetValue("Userfile"), KstErrorSuccess);
    ASSERT_EQ(name->SetValue("a.txt"), KstErrorSuccess);
    ASSERT_EQ(mode->SetValue("Write"), KstErrorSuccess);
    ASSERT_EQ(RunFileOperation(*camera, "Open"), KstErrorSuccess);
    EXPECT_NE(RunFileOperation(*camera, "Read"), KstErrorSuccess);
    EXPECT_NE(RunFileOperation(*camera, "Open"), KstErrorSuccess);  // already open
    ASSERT_EQ(RunFileOperation(*camera, "Close"), KstErrorSuccess);
    EXPECT_EQ(IntValue(*camera, "FileSize"), 0);
    // Delete runs on the closed file; the second Delete fails because a.txt is gone.
    EXPECT_EQ(RunFileOperation(*camera, "Delete"), KstErrorSuccess);
    EXPECT_NE(RunFileOperation(*camera, "Delete"), KstErrorSuccess);
    // Removing a.txt leaves two Userfile names, the count that ListingAndFreeSize also starts
    // from.
    EXPECT_TRUE(KstSim::CameraFileNames(kGigE, "Userfile").size() == 2u);
    camera->Close();
}

TEST_F(FileAccessTest, ChunkIdPerEntry) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    KstCPP::FeaturePtr selector = FeatureOf(*camera, "FileSelector");
    KstCPP::FeaturePtr chunk = FeatureOf(*camera, "FileChunkId");
    // FileChunkId is read after each selection, so the id follows the selected entry; the expected
    // ids are table values taken as given.
    const std::pair<const char*, int64_t> cases[] = {
        {"ShadingMap0", 0x2001}, {"ShadingMap1", 0x2000}, {"ShadingMap2", 0x980},
        {"ShadingMap3", 0x2002}, {"DefPixMap0", 4100},    {"DefPixMap2", 4097}, {"DefPixMap3", 4096}};
    for (const auto& c : cases) {
        ASSERT_EQ(selector->SetValue(c.first), KstErrorSuccess);
        int64_t id = 0;
        ASSERT_EQ(chunk->GetValue(id), KstErrorSuccess) << c.first;
        EXPECT_EQ(id, c.second) << c.first;
    }
    ASSERT_EQ(selector->SetValue("Userfile"), KstErrorSuccess);
    int64_t id = 0;
    // Userfile has no chunk id, so the read is expected to fail with some non-success code.
    EXPECT_NE(chunk->GetValue(id), KstErrorSuccess);
    camera->Close();
}

TEST_F(FileAccessTest, ListingAndFreeSize) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    ASSERT_EQ(FeatureOf(*camera, "FileSelector")->SetValue("Userfile"), KstErrorSuccess);
    const int64_t before = IntValue(*camera, "FilenameCount");
    // This is the baseline for the arithmetic below: a 70000-byte upload lowers the free size by
    // exactly 70000, not by the two chunks of 65536 it spans.
    const int64_t freeBefore = IntValue(*camera, "FilesystemFreeSize");
    EXPECT_EQ(before, 2);

    ASSERT_EQ(Upload(*camera, "Userfile", "b_new.dat", Pattern(70000, 2)), KstErrorSuccess);
    EXPECT_EQ(IntValue(*camera, "FilenameCount"), 3);
    EXPECT_EQ(IntValue(*camera, "FilesystemFreeSize"), freeBefore - 70000);

    // The index selects the file that "Filename" and "FileSize" then report, in name order.
    std::vector<std::pair<std::string, int64_t>> listed;
    // Sorted by name, b_new.dat comes before line2_setup.cfg and readme.txt ('b' < 'l' < 'r').
    KstCPP::FeaturePtr index = FeatureOf(*camera, "FilenameIndex");
    for (int64_t i = 0; i < 3; ++i) {
        ASSERT_EQ(index->SetValue(i), KstErrorSuccess);
        std::string name;
        ASSERT_EQ(FeatureOf(*camera, "Filename")->GetValue(name), KstErrorSuccess);
        listed.emplace_back(name, IntValue(*camera, "FileSize"));
    }
    EXPECT_EQ(listed[0].first, "b_new.dat");
    EXPECT_EQ(listed[0].second, 70000);
    EXPECT_EQ(listed[1].first, "line2_setup.cfg");
    EXPECT_EQ(listed[2].first, "readme.txt");
    // Index 3 equals the count, one past the last valid index, so it is refused.
    EXPECT_EQ(index->SetValue(3), KstErrorInvalidValue);

    ASSERT_EQ(FeatureOf(*camera, "Filename")->SetValue("b_new.dat"), KstErrorSuccess);
    // Delete acts on the name just written to Filename.
    ASSERT_EQ(RunFileOperation(*camera, "Delete"), KstErrorSuccess);
    EXPECT_EQ(IntValue(*camera, "FilenameCount"), 2);
    // Deleting returns exactly the 70000 bytes the upload took.
    EXPECT_EQ(IntValue(*camera, "FilesystemFreeSize"), freeBefore);
    camera->Close();
}

TEST_F(FileAccessTest, OpenModesEachEntryAccepts) {
    KstSim::CameraDescription description;
    // The model declares a single entry, Settings, which accepts only the ReadWrite open mode.
    description.id = "DEV_MODES_1";
    description.modelXml = R"(<CameraModel vendor="Halvard Imaging" model="HX-10M" transport="GEV">
        <FileAccess><File entry="Settings" modes="ReadWrite" openModes="ReadWrite"/></FileAccess></CameraModel>)";
    ASSERT_TRUE(KstSim::AddCamera(description));
    struct Case {
        std::string camera;
        const char* entry;
        bool read, write, readWrite;
    };
    // Each row says which FileOpenMode values the entry accepts; the three sets are tried in turn
    // on one feature, so a refused set must not affect the ones after it.
    const Case cases[] = {{kGigE, "Userfile", true, true, true},
                          {kGigE, "DefPixMap0", true, false, false},
                          {kGigE, "Firmware", false, true, false},
                          {description.id, "Settings", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        KstCPP::CameraPtr camera = OpenCamera(c.camera);
        ASSERT_TRUE(camera);
        ASSERT_EQ(FeatureOf(*camera, "FileSelector")->SetValue(c.entry), KstErrorSuccess);
        KstCPP::FeaturePtr mode = FeatureOf(*camera, "FileOpenMode");
        // Comparing with KstErrorSuccess counts any failure code as refused.
        EXPECT_EQ(mode->SetValue("Read") == KstErrorSuccess, c.read);
        EXPECT_EQ(mode->SetValue("Write") == KstErrorSuccess, c.write);
        EXPECT_EQ(mode->SetValue("ReadWrite") == KstErrorSuccess, c.readWrite);
        camera->Close();
    }
}

TEST_F(FileAccessTest, FullStorageRefusesTheWrite) {
    KstCPP::CameraPtr camera = OpenSmallCamera("DEV_TINY_1", 100000);
    // A capacity of 100000 holds one 65536-byte chunk but not a second one of 150000 bytes.
    ASSERT_TRUE(camera);
    // The second chunk no longer fits; the close keeps what was written, as a flash would.
    EXPECT_EQ(Upload(*camera, "Userfile", "big.bin", Pattern(150000, 4)), KstErrorResources);
    // 100000 − 65536 = 34464 bytes remain, which shows the first chunk stayed stored after the
    // failed upload.
    EXPECT_EQ(IntValue(*camera, "FilesystemFreeSize"), 100000 - 65536);
    // 30000 fits in the 34464 left, leaving 4464.
    EXPECT_EQ(Upload(*camera, "Userfile", "fits.bin", Pattern(30000, 4)), KstErrorSuccess);
    EXPECT_EQ(IntValue(*camera, "FilesystemFreeSize"), 100000 - 65536 - 30000);
    camera->Close();
}

// While a file is open for writing, the space it may fill follows the camera's other files: one
// stored beside it takes space, one deleted gives it back.
TEST_F(FileAccessTest, FreeSpaceFollowsOtherFilesDuringAWrite) {
    KstCPP::CameraPtr camera = OpenSmallCamera("DEV_TINY_2", 200000);
    ASSERT_TRUE(camera);
    const std::vector<uint8_t> chunk = Pattern(65536, 5);
    // Writes the same 64 KiB at the given offset and returns only the Write operation's code; the
    // results of the offset, length and buffer sets are not checked.
    auto writeChunk = [&](int64_t offset) {
        FeatureOf(*camera, "FileAccessOffset")->SetValue(offset);
        FeatureOf(*camera, "FileAccessLength")->SetValue(static_cast<int64_t>(chunk.size()));  // where writable
        FeatureOf(*camera, "FileAccessBuffer")->SetValue(chunk.data(), static_cast<uint32_t>(chunk.size()));
        return RunFileOperation(*camera, "Write");
    };
    ASSERT_EQ(FeatureOf(*camera, "FileSelector")->SetValue("Userfile"), KstErrorSuccess);
    ASSERT_EQ(FeatureOf(*camera, "Filename")->SetValue("growing.bin"), KstErrorSuccess);
    ASSERT_EQ(FeatureOf(*camera, "FileOpenMode")->SetValue("Write"), KstErrorSuccess);
    ASSERT_EQ(RunFileOperation(*camera, "Open"), KstErrorSuccess);
    EXPECT_EQ(writeChunk(0), KstErrorSuccess);

    // This file is stored through the simulator while growing.bin is still open for writing
    // through the SDK.
    ASSERT_TRUE(KstSim::WriteCameraFile("DEV_TINY_2", "Userfile", "beside.bin", Pattern(100000, 6)));
    EXPECT_EQ(writeChunk(65536), KstErrorResources);  // 100000 + 131072 bytes would not fit

    ASSERT_EQ(FeatureOf(*camera, "Filename")->SetValue("beside.bin"), KstErrorSuccess);
    // Deleting another file succeeds while growing.bin stays open, and its space counts again:
    // 131072 ≤ 200000. Close then succeeds even though Filename now names beside.bin, so it acts
    // on the open file.
    ASSERT_EQ(RunFileOperation(*camera, "Delete"), KstErrorSuccess);
    EXPECT_EQ(writeChunk(65536), KstErrorSuccess);
    EXPECT_EQ(RunFileOperation(*camera, "Close"), KstErrorSuccess);

    std::vector<uint8_t> stored;
    ASSERT_TRUE(KstSim::ReadCameraFile("DEV_TINY_2", "Userfile", "growing.bin", stored));
    // Two chunks, 131072 bytes, were stored.
    EXPECT_EQ(stored.size(), 2 * chunk.size());
    camera->Close();
}

TEST_F(FileAccessTest, LongAndNonAsciiNamesAsWritten) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    // Two-byte pairs are appended only while the result stays within 255 bytes, which stops at 127
    // pairs, or 254 bytes.
    std::string utf8Long;
    while (utf8Long.size() + 2 <= 255) utf8Long += "\xc3\xbc";  // "ü", two bytes each
    const std::vector<std::string> names = {
        std::string(255, 'n'),                      // the longest name
        std::string(250, ' ') + ".txt",             // every blank escaped would not fit
        utf8Long,                                   // 254 bytes of UTF-8
        "Pr\xc3\xbc" "fplan \xe6\x9d\xb1\xe4\xba\xac.cfg",  // short non-ASCII
        "50%/" + std::string(240, 'x'),             // escaped characters in a long name
        ".hidden " + std::string(240, 'h')};
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        // Size 1000 + i and seed i give each file different content, so a mixed-up name would show
        // as a mismatch.
        const std::vector<uint8_t> bytes = Pattern(1000 + i, uint32_t(i));
        ASSERT_EQ(Upload(*camera, "Userfile", names[i], bytes), KstErrorSuccess);
        std::vector<uint8_t> back;
        ASSERT_EQ(Download(*camera, "Userfile", names[i], back), KstErrorSuccess);
        EXPECT_EQ(back, bytes);
    }
    // Listed back as written, next to the two factory files.
    std::vector<std::string> listed;
    KstCPP::FeaturePtr index = FeatureOf(*camera, "FilenameIndex");
    const int64_t count = IntValue(*camera, "FilenameCount");
    // Six uploaded names plus the two factory files make 8.
    ASSERT_EQ(count, int64_t(names.size() + 2));
    for (int64_t i = 0; i < count; ++i) {
        ASSERT_EQ(index->SetValue(i), KstErrorSuccess);
        std::string name;
        ASSERT_EQ(FeatureOf(*camera, "Filename")->GetValue(name), KstErrorSuccess);
        listed.push_back(name);
    }
    // Only presence is checked, not order; a failure prints the name's length instead of the name.
    for (const std::string& name : names)
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name.size();
    // A name longer than "Filename" takes is refused there.
    EXPECT_NE(FeatureOf(*camera, "Filename")->SetValue(std::string(256, 'n').c_str()), KstErrorSuccess);
    // And deleted by the same name.
    ASSERT_EQ(FeatureOf(*camera, "Filename")->SetValue(utf8Long.c_str()), KstErrorSuccess);
    ASSERT_EQ(FeatureOf(*camera, "FileOpenMode")->SetValue("Write"), KstErrorSuccess);
    // The count drops by one, so the 254-byte UTF-8 name matched the stored entry byte for byte.
    ASSERT_EQ(RunFileOperation(*camera, "Delete"), KstErrorSuccess);
    EXPECT_EQ(IntValue(*camera, "FilenameCount"), count - 1);
    camera->Close();
}
