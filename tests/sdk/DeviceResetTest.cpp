// "DeviceReset": the camera leaves the system and comes back after its restart delay.

#include "SdkTestSupport.h"

using namespace sdktest;

class DeviceResetTest : public SdkTest {};

TEST_F(DeviceResetTest, CameraLeavesAndReturns) {
    auto& system = KstCPP::KstSystem::GetInstance();
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(system.RegisterCameraListObserver(observer), KstErrorSuccess);
    KstSim::SetDeviceResetBehaviour(kGigE, 100);
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    ASSERT_EQ(Upload(*camera, "Firmware", "", Pattern(100000, 9)), KstErrorSuccess);
    ASSERT_EQ(FeatureOf(*camera, "DeviceReset")->RunCommand(), KstErrorSuccess);

    // Gone at once: the open handle only closes now.
    int64_t width = 0;
    KstCPP::FeaturePtr f;
    EXPECT_NE(camera->GetFeatureByName("Width", f), KstErrorSuccess);
    (void)width;
    EXPECT_EQ(camera->Close(), KstErrorSuccess);
    // The two chunks of the firmware upload each took the camera off the bus for a moment.
    ASSERT_TRUE(WaitFor([&] { return observer->reasonsFor(kGigE).size() >= 7; }));
    EXPECT_EQ(observer->reasonsFor(kGigE),
              (std::vector<std::string>{"open", "out", "in", "out", "in", "out", "in"}));
    camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    camera->Close();
    system.UnregisterCameraListObserver(observer);
}

TEST_F(DeviceResetTest, RefusedReset) {
    KstSim::SetDeviceResetBehaviour(kUsb, 100, KstErrorInvalidAccess);
    KstCPP::CameraPtr camera = OpenCamera(kUsb);
    ASSERT_TRUE(camera);
    EXPECT_EQ(FeatureOf(*camera, "DeviceReset")->RunCommand(), KstErrorInvalidAccess);
    KstCPP::FeaturePtr f;
    EXPECT_EQ(camera->GetFeatureByName("Width", f), KstErrorSuccess);  // still there
    camera->Close();
}

namespace {

bool Plugged(const std::string& id) {
    const std::vector<std::string> plugged = KstSim::PluggedCameras();
    return std::find(plugged.begin(), plugged.end(), id) != plugged.end();
}

std::string TextValue(KstCPP::Camera& camera, const char* name) {
    std::string value;
    KstCPP::FeaturePtr f = FeatureOf(camera, name);
    if (f) f->GetValue(value);
    return value;
}

// A simulated firmware file: our header with the version, then the image.
std::vector<uint8_t> FirmwareFile(const std::string& version, size_t imageSize) {
    const std::string header = "KSTSIMFW" + std::string(1, char(version.size())) + version;
    std::vector<uint8_t> bytes = Pattern(header.size() + imageSize, 4);
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

}  // namespace

TEST_F(DeviceResetTest, FirmwareUploadDropsOffTheBusAtMostThreeTimes) {
    auto& system = KstCPP::KstSystem::GetInstance();
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(system.RegisterCameraListObserver(observer), KstErrorSuccess);
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(WaitFor([&] { return !observer->reasonsFor(kGigE).empty(); }));  // "open"
    observer->clear();
    // Five chunks: the camera leaves and returns three times, and the upload goes on.
    ASSERT_EQ(Upload(*camera, "Firmware", "", FirmwareFile("3.3.0", 5 * 65536 - 100)), KstErrorSuccess);
    ASSERT_TRUE(WaitFor([&] { return observer->reasonsFor(kGigE).size() >= 6; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(observer->reasonsFor(kGigE), (std::vector<std::string>{"out", "in", "out", "in", "out", "in"}));
    EXPECT_EQ(TextValue(*camera, "DeviceFirmwareVersion"), "3.2.1");  // still open and usable

    // User files are written without leaving the bus.
    observer->clear();
    ASSERT_EQ(Upload(*camera, "Userfile", "plain.bin", Pattern(3 * 65536, 1)), KstErrorSuccess);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(observer->reasonsFor(kGigE).empty());
    camera->Close();
    system.UnregisterCameraListObserver(observer);
}

TEST_F(DeviceResetTest, RestartReportsTheUploadedFirmwareVersion) {
    KstSim::SetDeviceResetBehaviour(kGigE, 50);
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    EXPECT_EQ(TextValue(*camera, "DeviceFirmwareVersion"), "3.2.1");
    ASSERT_EQ(Upload(*camera, "Firmware", "", FirmwareFile("3.4.0-rc1", 70000)), KstErrorSuccess);
    EXPECT_EQ(TextValue(*camera, "DeviceFirmwareVersion"), "3.2.1");  // not before the restart
    ASSERT_EQ(FeatureOf(*camera, "DeviceReset")->RunCommand(), KstErrorSuccess);
    camera->Close();
    ASSERT_TRUE(WaitFor([] { return Plugged(kGigE); }));
    camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    EXPECT_EQ(TextValue(*camera, "DeviceFirmwareVersion"), "3.4.0-rc1");
    EXPECT_EQ(TextValue(*camera, "DeviceManufacturerInfo"), "HX-25M FW 3.4.0-rc1 (build 4411)");

    // A file without the header leaves the version, and the simulator says so.
    ASSERT_EQ(Upload(*camera, "Firmware", "", Pattern(1000, 8)), KstErrorSuccess);
    KstSim::ClearOperationLog(kGigE);
    ASSERT_EQ(FeatureOf(*camera, "DeviceReset")->RunCommand(), KstErrorSuccess);
    camera->Close();
    const auto log = KstSim::OperationLog(kGigE);
    EXPECT_NE(std::find(log.begin(), log.end(), "Firmware without version header: version stays 3.4.0-rc1"),
              log.end());
    ASSERT_TRUE(WaitFor([] { return Plugged(kGigE); }));
    camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    EXPECT_EQ(TextValue(*camera, "DeviceFirmwareVersion"), "3.4.0-rc1");
    camera->Close();
}
