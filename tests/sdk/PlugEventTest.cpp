// Plug events: callbacks on the SDK's own thread, in order, none after Unregister or Shutdown,
// and changes made by another process.

#include "SdkTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sdktest;

namespace {

// Holds its callback for 150 ms between setting entered and finished. This lets a test call
// Shutdown while the SDK is still inside the callback, then check that Shutdown returned only
// after the callback did.
class SlowObserver : public KstCPP::ICameraListObserver {
public:
    void CameraListChanged(KstCPP::CameraPtr, KstCPP::UpdateTriggerType) override {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        finished = true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
};

// Unregisters itself from inside its own callback and stores that call's status in result. calls
// counts how often the callback ran, which should stay at one once the removal took effect.
class SelfRemovingObserver : public KstCPP::ICameraListObserver {
public:
    void CameraListChanged(KstCPP::CameraPtr, KstCPP::UpdateTriggerType) override {
        result = KstCPP::KstSystem::GetInstance().UnregisterCameraListObserver(self.lock());
        ++calls;
    }
    // Must be set to the owning shared_ptr before registering, since lock() on an empty weak_ptr
    // yields null.
    std::weak_ptr<SelfRemovingObserver> self;
    std::atomic<int> result{1};
    std::atomic<int> calls{0};
};

// Streams the whole input file into the output. It reports success when the input stream is still
// good or stopped at end of file.
bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in.good() || in.eof();
}

}  // namespace

class PlugEventTest : public SdkTest {};

TEST_F(PlugEventTest, CallbacksArriveOnTheNotificationThreadInOrder) {
    auto& system = KstCPP::KstSystem::GetInstance();
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(system.RegisterCameraListObserver(observer), KstErrorSuccess);
    // Registering the same observer a second time is refused with KstErrorInvalidCall instead of
    // adding a duplicate.
    EXPECT_EQ(system.RegisterCameraListObserver(observer), KstErrorInvalidCall);

    ASSERT_TRUE(KstSim::Unplug(kForeign));
    // By the time Unplug returns, the camera can no longer be looked up, before any callback has
    // been awaited.
    EXPECT_EQ(CameraById(kForeign), nullptr);
    ASSERT_TRUE(KstSim::Plug(kForeign));
    ASSERT_TRUE(WaitFor([&] { return observer->events().size() >= 2; }));
    const auto events = observer->events();
    EXPECT_EQ(observer->reasonsFor(kForeign), (std::vector<std::string>{"out", "in"}));
    // Both events came from one thread that is not the test thread, so callbacks run on a separate
    // notification thread.
    EXPECT_NE(events[0].thread, std::this_thread::get_id());
    EXPECT_EQ(events[0].thread, events[1].thread);

    // Opening and closing report the open state.
    observer->clear();
    KstCPP::CameraPtr camera = OpenCamera(kForeign);
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->Close(), KstErrorSuccess);
    ASSERT_TRUE(WaitFor([&] { return observer->events().size() >= 2; }));
    // Open and Close each raise one event. reasonsFor maps every reason other than plugged in or
    // out to "open", so both show as "open".
    EXPECT_EQ(observer->reasonsFor(kForeign), (std::vector<std::string>{"open", "open"}));
    EXPECT_EQ(system.UnregisterCameraListObserver(observer), KstErrorSuccess);
}

TEST_F(PlugEventTest, NothingAfterUnregister) {
    auto& system = KstCPP::KstSystem::GetInstance();
    auto first = std::make_shared<RecordingObserver>();
    auto second = std::make_shared<RecordingObserver>();
    ASSERT_EQ(system.RegisterCameraListObserver(first), KstErrorSuccess);
    // The simulator's count of registered camera-list observers follows each register and
    // unregister.
    EXPECT_EQ(KstSim::RegisteredObservers().cameraList, 1);
    ASSERT_EQ(system.UnregisterCameraListObserver(first), KstErrorSuccess);
    EXPECT_EQ(KstSim::RegisteredObservers().cameraList, 0);
    // Unregistering an observer that is no longer registered reports KstErrorNotFound.
    EXPECT_EQ(system.UnregisterCameraListObserver(first), KstErrorNotFound);
    ASSERT_EQ(system.RegisterCameraListObserver(second), KstErrorSuccess);
    KstSim::Unplug(kGigE);
    // Events reach observers in order, so once the second one has it, the first would have too.
    ASSERT_TRUE(WaitFor([&] { return !second->events().empty(); }));
    EXPECT_TRUE(first->events().empty());

    // An observer may unregister itself from inside its callback.
    auto self = std::make_shared<SelfRemovingObserver>();
    // Without this line, lock() inside the callback would hand a null pointer to
    // UnregisterCameraListObserver.
    self->self = self;
    ASSERT_EQ(system.RegisterCameraListObserver(self), KstErrorSuccess);
    KstSim::Plug(kGigE);
    KstSim::Unplug(kGigE);
    KstSim::Plug(kGigE);
    // second sees all four changes: the unplug above plus the three here. By then self has run
    // only once, because it removed itself during its first callback.
    ASSERT_TRUE(WaitFor([&] { return second->events().size() >= 4; }));
    EXPECT_EQ(self->calls, 1);
    EXPECT_EQ(self->result, KstErrorSuccess);
}

TEST_F(PlugEventTest, ShutdownWaitsForARunningCallbackAndDropsObservers) {
    auto& system = KstCPP::KstSystem::GetInstance();
    auto slow = std::make_shared<SlowObserver>();
    ASSERT_EQ(system.RegisterCameraListObserver(slow), KstErrorSuccess);
    KstSim::Unplug(kForeign);
    ASSERT_TRUE(WaitFor([&] { return slow->entered.load(); }));
    // Called while SlowObserver is still sleeping in its callback; finished being true afterwards
    // shows Shutdown waited for the callback to return.
    ASSERT_EQ(system.Shutdown(), KstErrorSuccess);
    EXPECT_TRUE(slow->finished);
    EXPECT_EQ(slow.use_count(), 1);  // the SDK let go of it
    EXPECT_EQ(KstSim::RegisteredObservers().cameraList, 0);

    // After a new start-up the old registration is gone.
    ASSERT_EQ(system.Startup(), KstErrorSuccess);
    // Reset so that any event reaching the old registration after the restart would show up as
    // entered.
    slow->entered = false;
    auto probe = std::make_shared<RecordingObserver>();
    ASSERT_EQ(system.RegisterCameraListObserver(probe), KstErrorSuccess);
    KstSim::Plug(kForeign);
    ASSERT_TRUE(WaitFor([&] { return !probe->events().empty(); }));
    EXPECT_FALSE(slow->entered);
    uint32_t count = 0;
    system.Shutdown();
    // After the second Shutdown, system calls report KstErrorApiNotStarted. count only serves as
    // the out-parameter.
    EXPECT_EQ(system.GetCameras(nullptr, count), KstErrorApiNotStarted);
}

TEST_F(PlugEventTest, AddedCameraOfATransportTheConfigurationLacks) {
    auto& system = KstCPP::KstSystem::GetInstance();
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(system.RegisterCameraListObserver(observer), KstErrorSuccess);
    // The camera is added at run time from a model description whose transport is CXP. It must be
    // announced "in", report the CXP interface type and an interface, and be announced "out" when
    // removed.
    KstSim::CameraDescription description;
    description.id = "DEV_CXP_1";
    description.modelXml = R"(<CameraModel vendor="Corvane Technologies" model="CX-4" transport="CXP"/>)";
    ASSERT_TRUE(KstSim::AddCamera(description));
    ASSERT_TRUE(WaitFor([&] { return !observer->reasonsFor(description.id).empty(); }));
    KstCPP::CameraPtr camera = CameraById(description.id);
    ASSERT_TRUE(camera);
    KstTransportLayerType type = KstTransportLayerTypeUnknown;
    ASSERT_EQ(camera->GetInterfaceType(type), KstErrorSuccess);
    EXPECT_EQ(type, KstTransportLayerTypeCXP);
    KstCPP::InterfacePtr iface;
    EXPECT_EQ(camera->GetInterface(iface), KstErrorSuccess);
    ASSERT_TRUE(KstSim::RemoveCamera(description.id));
    ASSERT_TRUE(WaitFor([&] { return observer->reasonsFor(description.id).size() >= 2; }));
    EXPECT_EQ(observer->reasonsFor(description.id), (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(system.UnregisterCameraListObserver(observer), KstErrorSuccess);
}

TEST_F(PlugEventTest, AnOpenCameraStaysFindableUntilClosed) {
    KstCPP::CameraPtr camera = OpenCamera(kUsb);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(KstSim::Unplug(kUsb));
    uint32_t count = 0;
    KstCPP::KstSystem::GetInstance().GetCameras(nullptr, count);
    // The unplugged camera no longer counts among the listed cameras, leaving 6 of the default 7.
    // A lookup by ID still returns the same open object.
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(CameraById(kUsb), camera);
    std::string name;
    EXPECT_EQ(camera->GetName(name), KstErrorSuccess);  // identity stays readable
    KstCPP::FeaturePtr f;
    EXPECT_EQ(camera->GetFeatureByName("Width", f), KstErrorOther);  // the device is gone
    EXPECT_EQ(camera->Close(), KstErrorSuccess);
    // A second Close reports KstErrorDeviceNotOpen. Once the camera is closed, the unplugged
    // camera can no longer be found by ID.
    EXPECT_EQ(camera->Close(), KstErrorDeviceNotOpen);
    KstCPP::CameraPtr gone;
    EXPECT_EQ(KstCPP::KstSystem::GetInstance().GetCameraByID(kUsb.c_str(), gone), KstErrorNotFound);
}

// Points the simulator at a private copy of the default configuration. The command-line tool then
// unplugs and replugs a camera from a separate process, and this process's SDK must report both
// changes.
TEST_F(PlugEventTest, AnotherProcessChangesTheConfiguration) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/kstsim-config-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
    // rather than the string's own storage.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string configDir = dir.data();
    const std::string defaults = KstSim::ConfigDir();
    ASSERT_EQ(::mkdir((configDir + "/models").c_str(), 0700), 0);
    for (const char* f : {"cameras.xml", "models/HX-25M.xml", "models/HR120-C.xml", "models/HV-12M.xml",
                          "models/CT-900X.xml", "models/HT-160M.xml", "models/KestraCameraSimulator.xml",
                          "models/LM-4096.xml"})
        ASSERT_TRUE(CopyFile(defaults + "/" + f, configDir + "/" + f));
    ASSERT_TRUE(KstSim::UseConfigDir(configDir));

    std::string extended;
    // The extended ID is read while the camera is present, because the tool's plug command below
    // takes it. After the unplug the camera cannot be looked up.
    ASSERT_EQ(CameraById(kForeign)->GetID(extended, true), KstErrorSuccess);
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(KstCPP::KstSystem::GetInstance().RegisterCameraListObserver(observer), KstErrorSuccess);
    // KSTSIM_TOOL is a string literal joined to its neighbours at compile time. The directory and
    // tool path are single-quoted for the shell.
    const std::string command = "KST_SIM_CONFIG_DIR='" + configDir + "' '" KSTSIM_TOOL "' unplug " + kForeign +
                                " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !observer->reasonsFor(kForeign).empty(); }));
    EXPECT_EQ(observer->reasonsFor(kForeign), std::vector<std::string>{"out"});
    EXPECT_EQ(CameraById(kForeign), nullptr);

    const std::string plug = "KST_SIM_CONFIG_DIR='" + configDir + "' '" KSTSIM_TOOL "' plug '" + extended + "' >/dev/null";
    ASSERT_EQ(std::system(plug.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return observer->reasonsFor(kForeign).size() == 2; }));
    EXPECT_NE(CameraById(kForeign), nullptr);
    KstCPP::KstSystem::GetInstance().UnregisterCameraListObserver(observer);
    // Puts the simulator back on the default configuration directory so later tests see the usual
    // set.
    KstSim::UseConfigDir(defaults);
}
