#pragma once
// Shared helpers of the SDK tests: the default cameras, a fixture that starts the camera
// system on fresh storage, the 64 KiB file protocol as a client runs it, and an observer that
// records what it is told.

#include "../WaitBound.h"

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdktest {

// Cameras of the default set.
inline const std::string kGigE = "DEV_HX25M_00A41";    // HX-25M, big-endian, camera-file maps
inline const std::string kUsb = "DEV_HR120C_10B07";    // HR120-C, little-endian, register defect maps
inline const std::string kHeld = "DEV_HV12M_00C19";    // held by another application
inline const std::string kForeign = "DEV_CT900X_0F3E2";  // model no tool supports
inline const std::string kMixed = "DEV_HT160M_01D55";    // HT-160M, shading map files and user maps
inline const std::string kSimulator = "DEV_KSTSIM_0001";  // the maker's camera simulator, own transport layer
inline const std::string kLineScan = "DEV_LM4096_2A771";  // line-scan camera of another brand

KstCPP::CameraPtr CameraById(const std::string& id);
// Opens with the given access mode; null when that fails.
KstCPP::CameraPtr OpenCamera(const std::string& id, KstAccessModeType mode = KstAccessModeFull);
KstCPP::FeaturePtr FeatureOf(KstCPP::FeatureContainer& container, const char* name);

// The client side of GenICam file access, in chunks of at most 64 KiB.
KstErrorType Upload(KstCPP::Camera& camera, const std::string& selector, const std::string& name,
                    const std::vector<uint8_t>& bytes);
KstErrorType Download(KstCPP::Camera& camera, const std::string& selector, const std::string& name,
                      std::vector<uint8_t>& bytes);
std::vector<uint8_t> Pattern(size_t size, uint32_t seed);

// Polls until the condition holds.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = WaitBound::kMs);

struct CameraEvent {
    std::string id;
    KstCPP::UpdateTriggerType reason;
    std::thread::id thread;
};

class RecordingObserver : public KstCPP::ICameraListObserver {
public:
    void CameraListChanged(KstCPP::CameraPtr camera, KstCPP::UpdateTriggerType reason) override;
    std::vector<CameraEvent> events() const;
    // Events about one camera, as "in"/"out"/"open" words.
    std::vector<std::string> reasonsFor(const std::string& id) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<CameraEvent> m_events;
};

// Starts the camera system on the default set with empty camera storage; ends it afterwards.
class SdkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace sdktest
