// Fault injection through the control interface: once or persistent, per call and per feature.

#include "SdkTestSupport.h"

#include <algorithm>
#include <cstring>

using namespace sdktest;

class FaultTest : public SdkTest {};

// Every call kind goes through the same cycle: a one-shot fault, then a persistent one, then
// ClearFaults.
TEST_F(FaultTest, CallFaultsFireOnceOrPersistently) {
    // Pairs a call kind with a lambda that makes that call and returns its error code.
    struct Case {
        KstSim::Call call;
        std::function<KstErrorType()> run;
    };
    // The camera is looked up, not opened. Only the Open case opens it, and that case closes it
    // again.
    KstCPP::CameraPtr camera = CameraById(kGigE);
    ASSERT_TRUE(camera);
    // Created once, so the registration case registers and unregisters the same observer on every
    // run.
    auto observer = std::make_shared<RecordingObserver>();
    const Case cases[] = {
        {KstSim::Call::Identity, [&] { std::string s; return camera->GetModel(s); }},
        {KstSim::Call::Interface, [&] { KstCPP::InterfacePtr i; return camera->GetInterface(i); }},
        {KstSim::Call::TransportLayer, [&] { KstCPP::TransportLayerPtr t; return camera->GetTransportLayer(t); }},
        {KstSim::Call::InterfaceId,
         [&] {
             KstCPP::InterfacePtr i;
             std::string s;
             // Any non-zero result of GetInterface becomes KstErrorInternalFault, which matches
             // none of the expected codes. So only GetID can produce the injected error.
             return camera->GetInterface(i) ? KstErrorInternalFault : i->GetID(s);
         }},
        {KstSim::Call::TransportLayerName,
         [&] {
             KstCPP::TransportLayerPtr t;
             std::string s;
             // Same guard: only GetName can produce the injected error.
             return camera->GetTransportLayer(t) ? KstErrorInternalFault : t->GetName(s);
         }},
        {KstSim::Call::TransportLayerPath,
         [&] {
             KstCPP::TransportLayerPtr t;
             std::string s;
             // Same guard: only GetPath can produce the injected error.
             return camera->GetTransportLayer(t) ? KstErrorInternalFault : t->GetPath(s);
         }},
        {KstSim::Call::Access, [&] { KstAccessModeType a; return camera->GetPermittedAccess(a); }},
        {KstSim::Call::TransportType, [&] { KstTransportLayerType t; return camera->GetInterfaceType(t); }},
        {KstSim::Call::InfoQuery,
         [&] {
             KstCameraInfo info;
             // Asks for the info by the camera's ID through the C function, passing the struct
             // size.
             return KstCameraInfoQuery(kGigE.c_str(), &info, sizeof info);
         }},
        {KstSim::Call::CameraList, [&] { uint32_t n = 0; return KstCPP::KstSystem::GetInstance().GetCameras(nullptr, n); }},
        {KstSim::Call::Open,
         [&] {
             const KstErrorType err = camera->Open(KstAccessModeFull);
             // Closes after a successful open so the next run can open the camera again.
             if (err == KstErrorSuccess) camera->Close();
             return err;
         }},
        {KstSim::Call::ObserverRegistration,
         [&] {
             auto& system = KstCPP::KstSystem::GetInstance();
             const KstErrorType err = system.RegisterCameraListObserver(observer);
             // Unregisters after success so the next run's registration is not a repeat.
             if (err == KstErrorSuccess) system.UnregisterCameraListObserver(observer);
             return err;
         }},
        {KstSim::Call::Startup,
         [&] {
             auto& system = KstCPP::KstSystem::GetInstance();
             // Shuts down first so Startup really starts the system again.
             system.Shutdown();
             const KstErrorType err = system.Startup();
             uint32_t n = 0;
             // A failed start-up leaves the system stopped.
             if (err != KstErrorSuccess && system.GetCameras(nullptr, n) != KstErrorApiNotStarted)
                 return KstErrorType(KstErrorInternalFault);
             return err;
         }},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Fires on the next call only: the first run fails with KstErrorOther and the second
        // succeeds.
        KstSim::InjectCallFault(kGigE, c.call, KstErrorOther, KstSim::Once);
        EXPECT_EQ(c.run(), KstErrorOther);
        EXPECT_EQ(c.run(), KstErrorSuccess);
        // Fires on every call until ClearFaults, as the two runs below show.
        KstSim::InjectCallFault(kGigE, c.call, KstErrorTimeout, KstSim::Persistent);
        EXPECT_EQ(c.run(), KstErrorTimeout);
        EXPECT_EQ(c.run(), KstErrorTimeout);
        KstSim::ClearFaults();
        EXPECT_EQ(c.run(), KstErrorSuccess);
    }
}

// A camera that arrives between a count query and the list query: the list query asks for room
// for all of them; every count query (the list query's own too) brings the next camera in;
// ClearFaults drops the rest.
TEST_F(FaultTest, CamerasArriveAfterCountQueries) {
    auto& system = KstCPP::KstSystem::GetInstance();
    // Three cameras are taken out first, so before counts the set without them.
    for (const std::string& id : {kForeign, kLineScan, kHeld}) ASSERT_TRUE(KstSim::Unplug(id));
    uint32_t before = 0;
    ASSERT_EQ(system.GetCameras(nullptr, before), KstErrorSuccess);

    // Queues the three to arrive one per count query, in the order listed.
    KstSim::PlugAfterCountQueries({kForeign, kLineScan, kHeld});
    uint32_t count = 0;
    // The count is taken before the first queued camera arrives, so it equals before; yet kForeign
    // is present afterwards.
    ASSERT_EQ(system.GetCameras(nullptr, count), KstErrorSuccess);
    EXPECT_EQ(count, before);
    EXPECT_TRUE(CameraById(kForeign));
    EXPECT_FALSE(CameraById(kLineScan));

    // Room for before cameras only, while before + 1 are now present.
    std::vector<KstCPP::CameraPtr> cameras(count);
    // The list query's own count query sees before + 1 and reports KstErrorMoreData with that
    // number. kLineScan arrives only afterwards, as the next check shows.
    EXPECT_EQ(system.GetCameras(cameras.data(), count), KstErrorMoreData);
    EXPECT_EQ(count, before + 1);
    EXPECT_TRUE(CameraById(kLineScan));

    // kHeld is still queued and ClearFaults drops it. Room for before + 2 is therefore filled
    // exactly, and kHeld never arrives.
    KstSim::ClearFaults();
    cameras.resize(before + 2);
    count = before + 2;
    EXPECT_EQ(system.GetCameras(cameras.data(), count), KstErrorSuccess);
    EXPECT_EQ(count, before + 2);
    EXPECT_FALSE(CameraById(kHeld));
}

// A list query with room to spare takes what arrives after its own count query, and a camera
// that leaves meanwhile makes the list shorter, not a failure: only the cameras there are filled.
TEST_F(FaultTest, RoomToSpareHoldsCamerasComingAndGoingDuringTheListQuery) {
    auto& system = KstCPP::KstSystem::GetInstance();
    ASSERT_TRUE(KstSim::Unplug(kForeign));
    uint32_t before = 0;
    ASSERT_EQ(system.GetCameras(nullptr, before), KstErrorSuccess);
    // Four spare slots, more than the cameras that arrive here.
    std::vector<KstCPP::CameraPtr> cameras(before + 4);

    // kForeign arrives after the list query's own count query, and the list still takes it.
    KstSim::PlugAfterCountQueries({kForeign});
    uint32_t count = before + 4;
    EXPECT_EQ(system.GetCameras(cameras.data(), count), KstErrorSuccess);
    ASSERT_EQ(count, before + 1);
    // Only the first count slots are filled; the slot after them stays null.
    EXPECT_TRUE(std::all_of(cameras.begin(), cameras.begin() + count, [](const auto& c) { return bool(c); }));
    EXPECT_FALSE(cameras[count]);

    // The queued change now removes kForeign after the count query, so the list comes back one
    // shorter.
    KstSim::ChangePlugAfterCountQueries({{kForeign, false}});
    // Reset to null so pointers left from the previous query cannot pass the null check below.
    cameras.assign(before + 4, nullptr);
    count = before + 4;
    EXPECT_EQ(system.GetCameras(cameras.data(), count), KstErrorSuccess);
    ASSERT_EQ(count, before);
    EXPECT_FALSE(cameras[count]);
    EXPECT_FALSE(CameraById(kForeign));
}

TEST_F(FaultTest, IdentityFaultsTargetOneQueryOrTheNth) {
    KstCPP::CameraPtr camera = CameraById(kGigE);
    ASSERT_TRUE(camera);
    std::string extended;
    // The extended ID is read first, because faults below are registered under it.
    ASSERT_EQ(camera->GetID(extended, true), KstErrorSuccess);
    // The five identity queries; a fault on one of them leaves the other four alone.
    const std::pair<KstSim::Call, std::function<KstErrorType()>> queries[] = {
        {KstSim::Call::ExtendedId, [&] { std::string s; return camera->GetID(s, true); }},
        {KstSim::Call::PlainId, [&] { std::string s; return camera->GetID(s, false); }},
        {KstSim::Call::Model, [&] { std::string s; return camera->GetModel(s); }},
        {KstSim::Call::Name, [&] { std::string s; return camera->GetName(s); }},
        {KstSim::Call::SerialNumber, [&] { std::string s; return camera->GetSerialNumber(s); }},
    };
    for (const auto& target : queries) {
        SCOPED_TRACE(static_cast<int>(target.first));
        // Named by the extended ID, as the camera layer knows its cameras.
        KstSim::InjectCallFault(extended, target.first, KstErrorOther, KstSim::Persistent);
        // Only the targeted query fails; the other four succeed while the persistent fault is in
        // place.
        for (const auto& query : queries)
            EXPECT_EQ(query.second(), query.first == target.first ? KstErrorOther : KstErrorSuccess);
        // Cleared on each pass so only one query is faulted at a time.
        KstSim::ClearFaults();
    }

    // Each text is read in two calls (length, then text): skip 4 lets two queries through and
    // fails the third, once.
    KstSim::InjectCallFault(kGigE, KstSim::Call::Identity, KstErrorTimeout, KstSim::Once, 4);
    EXPECT_EQ(queries[0].second(), KstErrorSuccess);
    EXPECT_EQ(queries[1].second(), KstErrorSuccess);
    EXPECT_EQ(queries[2].second(), KstErrorTimeout);
    EXPECT_EQ(queries[3].second(), KstErrorSuccess);
    // Persistent after a skip: every query from the second on.
    KstSim::InjectCallFault(kGigE, KstSim::Call::PlainId, KstErrorTimeout, KstSim::Persistent, 2);
    EXPECT_EQ(queries[1].second(), KstErrorSuccess);
    EXPECT_EQ(queries[1].second(), KstErrorTimeout);
    EXPECT_EQ(queries[1].second(), KstErrorTimeout);
}

TEST_F(FaultTest, FeatureFaults) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    KstCPP::FeaturePtr width = FeatureOf(*camera, "Width");
    int64_t value = 0;
    // Without a mode argument the fault fires once, as the next two reads show.
    KstSim::InjectFeatureFault(kGigE, "Width", KstSim::FeatureFault::Get, KstErrorInvalidAccess);
    EXPECT_EQ(width->GetValue(value), KstErrorInvalidAccess);
    EXPECT_EQ(width->GetValue(value), KstErrorSuccess);
    std::string extended;
    ASSERT_EQ(camera->GetID(extended, true), KstErrorSuccess);
    // The same fault registered under the extended ID also reaches this feature.
    KstSim::InjectFeatureFault(extended, "Width", KstSim::FeatureFault::Get, KstErrorTimeout);
    EXPECT_EQ(width->GetValue(value), KstErrorTimeout);
    EXPECT_EQ(width->GetValue(value), KstErrorSuccess);

    // Queries of the definition and of the access rights.
    KstCPP::EnumEntryVector entries;
    KstCPP::FeaturePtr format = FeatureOf(*camera, "PixelFormat");
    // A Definition fault hits the query of the feature's entries.
    KstSim::InjectFeatureFault(kGigE, "PixelFormat", KstSim::FeatureFault::Definition, KstErrorOther);
    EXPECT_EQ(format->GetEntries(entries), KstErrorOther);
    EXPECT_EQ(format->GetEntries(entries), KstErrorSuccess);
    bool writable = false;
    // An AccessQuery fault hits the writability query. Once it has fired, Width reports writable.
    KstSim::InjectFeatureFault(kGigE, "Width", KstSim::FeatureFault::AccessQuery, KstErrorOther);
    EXPECT_EQ(width->IsWritable(writable), KstErrorOther);
    EXPECT_EQ(width->IsWritable(writable), KstErrorSuccess);
    EXPECT_TRUE(writable);

    // A lookup fault makes a feature look absent (or the lookup fail), here on an interface.
    KstCPP::InterfacePtr iface;
    ASSERT_EQ(camera->GetInterface(iface), KstErrorSuccess);
    std::string ifaceId;
    ASSERT_EQ(iface->GetID(ifaceId), KstErrorSuccess);
    KstCPP::FeaturePtr selector;
    // Registered under the interface's own ID, so the lookup on the interface fails once and then
    // finds the feature.
    KstSim::InjectFeatureFault(ifaceId, "DeviceSelector", KstSim::FeatureFault::Lookup, KstErrorNotFound);
    EXPECT_EQ(iface->GetFeatureByName("DeviceSelector", selector), KstErrorNotFound);
    EXPECT_EQ(iface->GetFeatureByName("DeviceSelector", selector), KstErrorSuccess);

    // Persistent: every write fails until ClearFaults.
    KstSim::InjectFeatureFault(kGigE, "Width", KstSim::FeatureFault::Set, KstErrorInvalidValue, KstSim::Persistent);
    EXPECT_EQ(width->SetValue(1024), KstErrorInvalidValue);
    EXPECT_EQ(width->SetValue(1024), KstErrorInvalidValue);
    KstSim::ClearFaults();
    EXPECT_EQ(width->SetValue(1024), KstErrorSuccess);

    KstCPP::FeaturePtr trigger = FeatureOf(*camera, "TriggerSoftware");
    KstSim::InjectFeatureFault(kGigE, "TriggerSoftware", KstSim::FeatureFault::Run, KstErrorTimeout);
    EXPECT_EQ(trigger->RunCommand(), KstErrorTimeout);
    // NeverDone with error 0: the run succeeds but the command stays not done. The next run, with
    // the fault spent, completes.
    KstSim::InjectFeatureFault(kGigE, "TriggerSoftware", KstSim::FeatureFault::NeverDone, 0);
    EXPECT_EQ(trigger->RunCommand(), KstErrorSuccess);
    bool done = true;
    ASSERT_EQ(trigger->IsCommandDone(done), KstErrorSuccess);
    EXPECT_FALSE(done);
    ASSERT_EQ(trigger->RunCommand(), KstErrorSuccess);
    ASSERT_EQ(trigger->IsCommandDone(done), KstErrorSuccess);
    EXPECT_TRUE(done);
    camera->Close();
}

TEST_F(FaultTest, FileTransferFaults) {
    KstCPP::CameraPtr camera = OpenCamera(kGigE);
    ASSERT_TRUE(camera);
    // 200000 bytes at 65536 bytes per chunk is three full chunks plus 3392 bytes, four chunks in
    // all.
    const std::vector<uint8_t> bytes = Pattern(200000, 5);

    // The third chunk fails; the first two were written.
    KstSim::InjectFeatureFault(kGigE, "FileOperationExecute", KstSim::FeatureFault::Chunk, KstErrorOther,
                               KstSim::Once, 3);
    EXPECT_EQ(Upload(*camera, "Userfile", "partial.bin", bytes), KstErrorOther);
    std::vector<uint8_t> stored;
    ASSERT_TRUE(KstSim::ReadCameraFile(kGigE, "Userfile", "partial.bin", stored));
    // The two chunks written before the failure remain in the file: 2 * 65536 = 131072 bytes.
    EXPECT_EQ(stored.size(), 131072u);

    KstSim::InjectFeatureFault(kGigE, "FileOperationExecute", KstSim::FeatureFault::CloseFile, KstErrorTimeout);
    // A failure on closing leaves no file of that name on the camera.
    EXPECT_EQ(Upload(*camera, "Userfile", "unclosed.bin", bytes), KstErrorTimeout);
    EXPECT_FALSE(KstSim::ReadCameraFile(kGigE, "Userfile", "unclosed.bin", stored));

    ASSERT_EQ(Upload(*camera, "Userfile", "whole.bin", bytes), KstErrorSuccess);
    std::vector<uint8_t> back;
    KstSim::InjectFeatureFault(kGigE, "FileAccessBuffer", KstSim::FeatureFault::ShortBuffer, 0, KstSim::Once, 100);
    // A short buffer makes the download fail with KstErrorInvalidValue.
    EXPECT_EQ(Download(*camera, "Userfile", "whole.bin", back), KstErrorInvalidValue);
    KstSim::InjectFeatureFault(kGigE, "FileSize", KstSim::FeatureFault::NegativeSize, 0);
    // A negative FileSize is refused as an invalid value.
    EXPECT_EQ(Download(*camera, "Userfile", "whole.bin", back), KstErrorInvalidValue);
    KstSim::InjectFeatureFault(kGigE, "FileSize", KstSim::FeatureFault::Get, KstErrorInvalidAccess);
    // A failing FileSize read passes its own error code through.
    EXPECT_EQ(Download(*camera, "Userfile", "whole.bin", back), KstErrorInvalidAccess);
    // All these faults were one-shot, so this download succeeds and returns the uploaded bytes
    // unchanged.
    ASSERT_EQ(Download(*camera, "Userfile", "whole.bin", back), KstErrorSuccess);
    EXPECT_EQ(back, bytes);
    camera->Close();
}
