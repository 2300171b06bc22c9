// Memory and registers: each camera keeps its registers in its own byte order; the defect map
// register block; what stays in the camera across close and open.

#include "SdkTestSupport.h"

#include <defectmapregisters.h>

using namespace sdktest;
namespace Reg = Rovik::DefectMapRegisters;

namespace {

// Records a non-fatal test failure unless the call succeeds and moves all size bytes. The buffer
// is returned either way, so a failed read yields zeros.
std::vector<uint8_t> ReadBytes(KstCPP::Camera& camera, uint64_t address, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t moved = 0;
    EXPECT_EQ(camera.ReadMemory(address, bytes.data(), size, moved), KstErrorSuccess);
    EXPECT_EQ(moved, size);
    return bytes;
}

// A register of the USB3 camera as a number.
uint32_t LittleEndianWord(KstCPP::Camera& camera, uint64_t address) {
    const auto b = ReadBytes(camera, address, 4);
    // Byte 0 is least significant, so bytes {0x00, 0x08, 0x01, 0x00} give 0x00010800. b[3] is cast
    // to unsigned before shifting by 24, so its top bit does not land in the sign bit of an int.
    return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// Writes however many bytes it is given, not only four. The moved count is dropped, so callers see
// only the status.
KstErrorType WriteWord(KstCPP::Camera& camera, uint64_t address, std::vector<uint8_t> bytes) {
    uint32_t moved = 0;
    return camera.WriteMemory(address, bytes.data(), static_cast<uint32_t>(bytes.size()), moved);
}

}  // namespace

class RegisterTest : public SdkTest {};

TEST_F(RegisterTest, ByteOrderFollowsTheTransport) {
    struct Case {
        std::string id;
        KstTransportLayerType type;
        std::vector<uint8_t> versionBytes;  // register 0 holds the firmware version 3.2.1 / 1.8.0
    };
    const Case cases[] = {{kGigE, KstTransportLayerTypeGEV, {0x00, 0x03, 0x02, 0x01}},
                          {kUsb, KstTransportLayerTypeU3V, {0x00, 0x08, 0x01, 0x00}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        KstCPP::CameraPtr camera = OpenCamera(c.id);
        ASSERT_TRUE(camera);
        // Starts at 0 so that the check below depends on what GetInterfaceType writes.
        KstTransportLayerType type = 0;
        ASSERT_EQ(camera->GetInterfaceType(type), KstErrorSuccess);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(ReadBytes(*camera, 0x0, 4), c.versionBytes);

        // The same bytes mean a different number on each camera.
        ASSERT_EQ(WriteWord(*camera, 0x20010, {1, 2, 3, 4}), KstErrorSuccess);
        uint32_t value = 0;
        ASSERT_TRUE(KstSim::ReadRegisterValue(c.id, 0x20010, value));
        // The bytes 1, 2, 3, 4 read as 0x01020304 on the big-endian GEV camera and as 0x04030201
        // on the little-endian U3V camera.
        EXPECT_EQ(value, c.type == KstTransportLayerTypeGEV ? 0x01020304u : 0x04030201u);
        camera->Close();
    }
}

TEST_F(RegisterTest, MemoryOutsideTheMapAndReadOnlyRegisters) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    std::vector<uint8_t> bytes(8);
    // Starts at 99 so the check shows that a rejected read sets moved back to 0.
    uint32_t moved = 99;
    EXPECT_EQ(camera->ReadMemory(0x7000000, bytes.data(), 8, moved), KstErrorInvalidAccess);
    EXPECT_EQ(moved, 0u);
    // Register 0 holds the firmware version and is read-only, so any write to it gives
    // KstErrorInvalidAccess.
    EXPECT_EQ(WriteWord(*camera, 0x0, {9, 9, 9, 9}), KstErrorInvalidAccess);
    // A read that runs past the end of a block moves only what lies inside.
    EXPECT_EQ(camera->ReadMemory(0x200FC, bytes.data(), 8, moved), KstErrorInvalidAccess);
    // 0x200FC + 4 = 0x20100, where the block ends. The first 4 of the 8 bytes are moved and the
    // call still reports KstErrorInvalidAccess.
    EXPECT_EQ(moved, 4u);
    camera->Close();
    // After Close, memory access reports KstErrorDeviceNotOpen rather than an address error.
    EXPECT_EQ(camera->ReadMemory(0x0, bytes.data(), 4, moved), KstErrorDeviceNotOpen);
}

TEST_F(RegisterTest, DefectMapRegisterBlock) {
    KstCPP::CameraPtr camera = OpenCamera(kUsb);
    ASSERT_TRUE(camera);
    auto word = [&](uint64_t address) { return LittleEndianWord(*camera, address); };
    EXPECT_EQ(word(0x10004020), 2048u);  // entries per map
    KstCPP::FeaturePtr select = FeatureOf(*camera, "DefectPixelCorrection_MapSelect");
    ASSERT_TRUE(select);

    // The factory map is protected.
    ASSERT_EQ(select->SetValue("FactoryMap"), KstErrorSuccess);
    // With the factory map selected, 0x10004014 reads 0 (UserMap2 reads 2 below) and the count at
    // 0x1000401C is above zero.
    EXPECT_EQ(word(0x10004014), 0u);
    EXPECT_GT(word(0x1000401C), 0u);
    // Neither an entry write nor a write to 0x10004018 is accepted while the factory map is
    // selected.
    EXPECT_EQ(WriteWord(*camera, 0x10025000, {1, 0, 2, 0}), KstErrorInvalidAccess);
    EXPECT_EQ(WriteWord(*camera, 0x10004018, {0, 0, 0, 0}), KstErrorInvalidAccess);

    // A user map: clear it, write two entries as one block, read the count.
    ASSERT_EQ(select->SetValue("UserMap2"), KstErrorSuccess);
    EXPECT_EQ(word(0x10004014), 2u);
    // Writing the map number 2 to 0x10004018 empties that map: the count drops to 0 and the first
    // entry reads as empty.
    ASSERT_EQ(WriteWord(*camera, 0x10004018, {2, 0, 0, 0}), KstErrorSuccess);
    EXPECT_EQ(word(0x1000401C), 0u);
    EXPECT_EQ(word(0x10025000), 0xFFFFFFFFu);  // empty entry
    // The 8 bytes are two little-endian words: {5,0,7,0} is 0x00070005 and {9,0,11,0} is
    // 0x000B0009. The count becomes 2.
    ASSERT_EQ(WriteWord(*camera, 0x10025000, {5, 0, 7, 0, 9, 0, 11, 0}), KstErrorSuccess);
    EXPECT_EQ(word(0x1000401C), 2u);
    std::vector<uint32_t> entries;
    ASSERT_TRUE(KstSim::DefectMapEntries(kUsb, 2, entries));
    EXPECT_EQ(entries, (std::vector<uint32_t>{0x00070005u, 0x000B0009u}));

    // Control bit 0 switches the correction; everything survives close and open.
    ASSERT_EQ(WriteWord(*camera, 0x10004000, {1, 0, 0, 0}), KstErrorSuccess);
    camera->Close();
    camera = OpenCamera(kUsb);
    ASSERT_TRUE(camera);
    // The control word and the second user-map entry read back after the reopen, so the simulated
    // camera holds them beyond one open session.
    EXPECT_EQ(word(0x10004000), 1u);
    ASSERT_EQ(FeatureOf(*camera, "DefectPixelCorrection_MapSelect")->SetValue("UserMap2"), KstErrorSuccess);
    EXPECT_EQ(word(0x10025004), 0x000B0009u);
    camera->Close();
}

TEST_F(RegisterTest, ControlInterfaceSeedsMemoryMapsAndRegisterValues) {
    // Seeded while the cameras are closed: they hold it when they open.
    ASSERT_TRUE(KstSim::WriteCameraMemory(kGigE, 0x20010, {1, 2, 3, 4}));
    // Seeding goes through the same access check as the SDK, so the read-only version register is
    // refused here too.
    EXPECT_FALSE(KstSim::WriteCameraMemory(kGigE, 0x0, {9, 9, 9, 9}));  // read-only register
    ASSERT_TRUE(KstSim::SetDefectMapEntries(kUsb, 1, {0x00070005u, 0xFFFFFFFFu, 0x000B0009u}));
    KstSim::InjectRegisterValue(kUsb, 0x1000401C, 5000);  // more entries than a map holds

    KstCPP::CameraPtr gige = OpenCamera(kGigE);
    ASSERT_TRUE(gige);
    EXPECT_EQ(ReadBytes(*gige, 0x20010, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    gige->Close();

    KstCPP::CameraPtr usb = OpenCamera(kUsb);
    ASSERT_TRUE(usb);
    auto word = [&](uint64_t address) { return LittleEndianWord(*usb, address); };
    ASSERT_EQ(FeatureOf(*usb, "DefectPixelCorrection_MapSelect")->SetValue("UserMap1"), KstErrorSuccess);
    // The injected value is what the count register reports while it is in force.
    EXPECT_EQ(word(0x1000401C), 5000u);
    KstSim::ClearFaults();
    // After ClearFaults the register reads 3, the number of seeded entries, so the injection did
    // not overwrite the stored count.
    EXPECT_EQ(word(0x1000401C), 3u);
    // The seeded 0xFFFFFFFF stays as an empty entry at index 1, and the next entry stays at index
    // 2. Empty entries are kept in place, not compacted.
    EXPECT_EQ(word(0x10025004), 0xFFFFFFFFu);
    EXPECT_EQ(word(0x10025008), 0x000B0009u);
    usb->Close();
}

// Adds three register-map cameras at run time: revision 4 big-endian, revision 4 little-endian and
// revision 3 big-endian. Each time, a block upload to the entry base must be unpacked into plain
// entry words.
TEST_F(RegisterTest, TheCameraUnpacksABlockUploadByItsRevision) {
    struct Case {
        const char* id;
        const char* byteOrder;
        int revision;
    };
    const Case cases[] = {{"DEV_DPR4_BIG", "big", 4},
                          {"DEV_DPR4_LITTLE", "little", 4},
                          {"DEV_DPR3_BIG", "big", 3}};
    struct Entry {
        uint32_t x, y, type;
    };
    const Entry entries[] = {{5, 7, 111}, {16383, 2, 113}, {0, 16383, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const bool big = std::string(c.byteOrder) == "big";
        KstSim::CameraDescription description;
        description.id = c.id;
        // The model XML puts byteOrder on the camera and register storage, revision, 16 entries
        // and the two maps on DefectMaps.
        description.modelXml = std::string(R"(<CameraModel vendor="Halvard Imaging" model="HX-10M" transport="GEV" )") +
                               "byteOrder=\"" + c.byteOrder + "\"><DefectMaps storage=\"register\" revision=\"" +
                               std::to_string(c.revision) +
                               "\" maxEntries=\"16\" maps=\"FactoryMap,UserMap1\"/></CameraModel>";
        ASSERT_TRUE(KstSim::AddCamera(description));
        KstCPP::CameraPtr camera = OpenCamera(c.id);
        ASSERT_TRUE(camera);
        ASSERT_EQ(FeatureOf(*camera, "DefectPixelCorrection_MapSelect")->SetValue("UserMap1"), KstErrorSuccess);
        // Words as the camera holds them in memory: its byte order.
        auto bytesOf = [&](const std::vector<uint32_t>& words) {
            std::vector<uint8_t> bytes;
            for (uint32_t word : words) {
                const uint32_t held = Reg::cameraOrder(word, big);
                for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(held >> shift));
            }
            return bytes;
        };

        std::vector<uint32_t> block;
        std::vector<uint32_t> expected;
        for (const Entry& e : entries) {
            // Only revision Reg::kTypedRevision carries the defect type in the block word; other
            // revisions get 0. Either way the camera must store entryWord of x and y alone.
            block.push_back(Reg::blockWord(c.revision, e.x, e.y, c.revision == Reg::kTypedRevision ? e.type : 0));
            expected.push_back(Reg::entryWord(e.x, e.y));
        }
        ASSERT_EQ(WriteWord(*camera, Reg::kEntries, bytesOf(block)), KstErrorSuccess);
        std::vector<uint32_t> stored;
        ASSERT_TRUE(KstSim::DefectMapEntries(c.id, 1, stored));
        EXPECT_EQ(stored, expected);
        // Entry 1 reads back as the block's second entry, in the camera's byte order.
        EXPECT_EQ(ReadBytes(*camera, Reg::entryAddress(1), 4), bytesOf({Reg::entryWord(16383, 2)}));

        // One word alone is an entry word, whatever the revision.
        ASSERT_EQ(WriteWord(*camera, Reg::entryAddress(3), bytesOf({Reg::entryWord(9, 40000)})), KstErrorSuccess);
        ASSERT_TRUE(KstSim::DefectMapEntries(c.id, 1, stored));
        // A single word at index 3 is stored as written even with y = 40000, and the stored list
        // grows to four entries.
        expected.push_back(Reg::entryWord(9, 40000));
        EXPECT_EQ(stored, expected);

        // The factory map takes no block either.
        ASSERT_EQ(FeatureOf(*camera, "DefectPixelCorrection_MapSelect")->SetValue("FactoryMap"), KstErrorSuccess);
        // The same block sent to the factory map is refused with KstErrorInvalidAccess.
        EXPECT_EQ(WriteWord(*camera, Reg::kEntries, bytesOf(block)), KstErrorInvalidAccess);
        camera->Close();
    }
}
