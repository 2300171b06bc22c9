// The two-call form of texts and lists: a null buffer asks for the length, a buffer one byte
// longer than the text is filled, a smaller one gives -9 and the length.

#include "SdkTestSupport.h"

#include <cstring>

using namespace sdktest;

namespace {

using TextCall = std::function<KstErrorType(char*, uint32_t&)>;

// Calls one text getter three times. A null buffer asks for the length. A buffer of length + 1
// bytes must be filled with the text and terminator. A buffer of only length bytes must give
// KstErrorMoreData. Each call must hand back the text length without the terminator.
void ExpectTwoCallText(const TextCall& call, const std::string& expected) {
    // A sentinel, so the check shows the null-buffer call really wrote the length.
    uint32_t length = 12345;
    ASSERT_EQ(call(nullptr, length), KstErrorSuccess);
    ASSERT_EQ(length, expected.size());

    // Filled with 'x' so EXPECT_STREQ fails unless the call wrote the terminating NUL.
    std::vector<char> exact(length + 1, 'x');
    uint32_t size = length + 1;
    ASSERT_EQ(call(exact.data(), size), KstErrorSuccess);
    EXPECT_STREQ(exact.data(), expected.c_str());
    EXPECT_EQ(size, expected.size());

    std::vector<char> tooSmall(length, 'x');
    size = length;
    EXPECT_EQ(call(tooSmall.data(), size), KstErrorMoreData);
    EXPECT_EQ(size, expected.size());
}

}  // namespace

class TwoCallTest : public SdkTest {};

TEST_F(TwoCallTest, CameraTexts) {
    KstCPP::CameraPtr camera = CameraById(kGigE);
    ASSERT_TRUE(camera);
    ExpectTwoCallText([&](char* b, uint32_t& l) { return camera->GetID(b, l); }, kGigE);
    // The extended ID puts the transport layer and interface ID, "KstGEVTL::eth0::", in front of
    // the plain ID.
    ExpectTwoCallText([&](char* b, uint32_t& l) { return camera->GetID(b, l, true); }, "KstGEVTL::eth0::" + kGigE);
    ExpectTwoCallText([&](char* b, uint32_t& l) { return camera->GetModel(b, l); }, "HX-25M");
    ExpectTwoCallText([&](char* b, uint32_t& l) { return camera->GetName(b, l); }, "HX-25M Line 2");
    ExpectTwoCallText([&](char* b, uint32_t& l) { return camera->GetSerialNumber(b, l); }, "HX25M-221407");

    KstCPP::InterfacePtr iface;
    ASSERT_EQ(camera->GetInterface(iface), KstErrorSuccess);
    ExpectTwoCallText([&](char* b, uint32_t& l) { return iface->GetID(b, l); }, "eth0");
    KstCPP::TransportLayerPtr layer;
    ASSERT_EQ(camera->GetTransportLayer(layer), KstErrorSuccess);
    ExpectTwoCallText([&](char* b, uint32_t& l) { return layer->GetName(b, l); }, "Kestra GigE Vision Transport Layer");
    std::string path;
    ASSERT_EQ(layer->GetPath(path), KstErrorSuccess);
    // The path is only checked to contain the .cti file name, not to equal a whole path.
    EXPECT_NE(path.find("/cti/KstGEVTL.cti"), std::string::npos) << path;
}

TEST_F(TwoCallTest, FeatureTextOfStringAndEnumeration) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    KstCPP::FeaturePtr info = FeatureOf(*camera, "DeviceManufacturerInfo");
    KstCPP::FeaturePtr format = FeatureOf(*camera, "PixelFormat");
    ASSERT_TRUE(info && format);
    ExpectTwoCallText([&](char* b, uint32_t& l) { return info->GetValue(b, l); }, "HX-25M FW 3.2.1 (build 4411)");
    ExpectTwoCallText([&](char* b, uint32_t& l) { return format->GetValue(b, l); }, "Mono8");
    camera->Close();
}

TEST_F(TwoCallTest, CameraList) {
    auto& system = KstCPP::KstSystem::GetInstance();
    uint32_t count = 0;
    ASSERT_EQ(system.GetCameras(nullptr, count), KstErrorSuccess);
    ASSERT_EQ(count, 7u);

    std::vector<KstCPP::CameraPtr> small(4);
    uint32_t smallCount = 4;
    // Four slots are too few for 7 cameras: the call gives KstErrorMoreData and sets the count to
    // 7.
    EXPECT_EQ(system.GetCameras(small.data(), smallCount), KstErrorMoreData);
    EXPECT_EQ(smallCount, 7u);

    std::vector<KstCPP::CameraPtr> large(10);
    uint32_t largeCount = 10;
    ASSERT_EQ(system.GetCameras(large.data(), largeCount), KstErrorSuccess);
    EXPECT_EQ(largeCount, 7u);
    std::string id;
    ASSERT_TRUE(large[0]);
    large[0]->GetID(id);
    EXPECT_EQ(id, kGigE);
    // Only the first 7 of the 10 slots are filled; slot 7 stays null.
    EXPECT_FALSE(large[7]);
    // The same camera is the same object on every call.
    EXPECT_EQ(large[0], CameraById(kGigE));
}

TEST_F(TwoCallTest, StreamsAndEntries) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    uint32_t streams = 0;
    ASSERT_EQ(camera->GetStreams(nullptr, streams), KstErrorSuccess);
    ASSERT_EQ(streams, 1u);
    KstCPP::StreamPtr stream;
    uint32_t none = 0;
    // A count of 0 is too small even with a valid pointer, so the call gives KstErrorMoreData.
    EXPECT_EQ(camera->GetStreams(&stream, none), KstErrorMoreData);
    uint32_t one = 1;
    ASSERT_EQ(camera->GetStreams(&stream, one), KstErrorSuccess);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(FeatureOf(*stream, "GVSPAdjustPacketSize"));

    KstCPP::FeaturePtr format = FeatureOf(*camera, "PixelFormat");
    uint32_t entries = 0;
    ASSERT_EQ(format->GetEntries(nullptr, entries), KstErrorSuccess);
    ASSERT_EQ(entries, 4u);
    std::vector<KstCPP::EnumEntry> list(3);
    uint32_t small = 3;
    EXPECT_EQ(format->GetEntries(list.data(), small), KstErrorMoreData);
    EXPECT_EQ(small, 4u);
    list.resize(4);
    // entries still holds 4 from the size query and serves as the capacity of the resized list.
    ASSERT_EQ(format->GetEntries(list.data(), entries), KstErrorSuccess);
    std::string name;
    ASSERT_EQ(list[3].GetName(name), KstErrorSuccess);
    EXPECT_EQ(name, "Mono12Packed");
    bool available = true;
    ASSERT_EQ(format->IsValueAvailable("Mono12Packed", available), KstErrorSuccess);
    // Mono12Packed is listed as an entry yet reported as not available, so listing an entry does
    // not make it selectable.
    EXPECT_FALSE(available);
    camera->Close();
}

TEST_F(TwoCallTest, CameraInfoRecordTextsStayValid) {
    KstCameraInfo info;
    std::memset(&info, 0, sizeof info);
    // A struct size other than sizeof info, here 40, is refused with KstErrorStructSize.
    EXPECT_EQ(KstCameraInfoQuery(kUsb.c_str(), &info, 40), KstErrorStructSize);
    ASSERT_EQ(KstCameraInfoQuery(kUsb.c_str(), &info, sizeof info), KstErrorSuccess);
    const char* name = info.cameraName;
    EXPECT_STREQ(name, "HR120-C Inspection");
    EXPECT_STREQ(info.modelName, "HR120-C");
    // Masking with 9 keeps bits 0 and 3; the result 1 means bit 0 is set and bit 3 is clear.
    EXPECT_EQ(info.permittedAccess & 9u, 1u);
    KstCameraInfo again;
    ASSERT_EQ(KstCameraInfoQuery(kUsb.c_str(), &again, sizeof again), KstErrorSuccess);
    // A second query returns the same name pointer, and the first pointer still reads the same
    // text. The strings stay valid after the call that returned them.
    EXPECT_EQ(again.cameraName, name);
    EXPECT_STREQ(name, "HR120-C Inspection");
    EXPECT_EQ(KstCameraInfoQuery("no-such-camera", &info, sizeof info), KstErrorNotFound);
}
