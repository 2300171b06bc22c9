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
    ASSERT_TRUE(WaitFor([&] { return observer->reasonsFor(kGigE).size() >= 3; }));
    EXPECT_EQ(observer->reasonsFor(kGigE), (std::vector<std::string>{"open", "out", "in"}));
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
