// The camera list as the framework and the launcher read it, while another thread pulls cameras
// out and plugs them in again back to back. No Qt: the ThreadSanitizer build runs it too.

#include "../sdk/PlugStorm.h"
#include "../sdk/SdkTestSupport.h"
#include "cameralist.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using sdktest::SdkTest;

class CameraListTest : public SdkTest {};

// Three cameras of the default set come and go while the four others stay: no reading misses
// one of those that stay, none is empty, and no camera has two rows. Bounded by counts: the
// reads, and the storm's rounds at most.
TEST_F(CameraListTest, APlugStormNeverHidesTheCamerasThatStay) {
    const std::vector<std::string> storm{sdktest::kForeign, sdktest::kSimulator, sdktest::kLineScan};
    // Those that stay, as the camera system hands them out (one object per camera).
    std::vector<KstCPP::CameraPtr> staying;
    for (const std::string& id : KstSim::PluggedCameras()) {
        if (std::find(storm.begin(), storm.end(), id) == storm.end()) staying.push_back(sdktest::CameraById(id));
    }
    ASSERT_EQ(staying.size(), 4u);

    constexpr int kReads = 1000;
    PlugStorm plugStorm(storm);
    KstCPP::KstSystem& system = KstCPP::KstSystem::GetInstance();
    int empty = 0;
    int missing = 0;
    int nullRows = 0;
    int doubleRows = 0;
    for (int read = 0; read < kReads; ++read) {
        std::vector<KstCPP::CameraPtr> cameras = Rovik::readCameraList(system, std::numeric_limits<uint32_t>::max());
        if (cameras.empty()) ++empty;
        for (const KstCPP::CameraPtr& camera : staying)
            missing += std::find(cameras.begin(), cameras.end(), camera) == cameras.end() ? 1 : 0;
        nullRows += static_cast<int>(std::count(cameras.begin(), cameras.end(), nullptr));
        std::sort(cameras.begin(), cameras.end());
        doubleRows += static_cast<int>(cameras.end() - std::unique(cameras.begin(), cameras.end()));
    }
    plugStorm.stop();
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(nullRows, 0);
    EXPECT_EQ(doubleRows, 0);
}

}  // namespace
