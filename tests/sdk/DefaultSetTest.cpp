// The default camera set serves every tool: supported families, both transports, the map and
// defect storage kinds, a camera in use elsewhere, and one no tool supports.

#include "SdkTestSupport.h"

#include <camerafamilies.h>

#include <map>
#include <regex>

using namespace sdktest;

namespace {

// Returns true as soon as any family's pattern matches anywhere in the model text, since
// regex_search needs no whole-string match. An empty family table gives false. Every pattern is
// compiled again on each call.
bool InSupportedFamily(const std::string& model) {
    for (const auto& family : Rovik::kCameraFamilies)
        if (std::regex_search(model, std::regex(family.pattern))) return true;
    return false;
}

// Reads a feature as text. When the feature is not found the string stays empty, so callers
// compare against an empty value instead of dereferencing a null pointer.
std::string Text(KstCPP::FeatureContainer& camera, const char* feature) {
    std::string value;
    KstCPP::FeaturePtr f = FeatureOf(camera, feature);
    if (f) f->GetValue(value);
    return value;
}

}  // namespace

class DefaultSetTest : public SdkTest {};

TEST_F(DefaultSetTest, ModelsAgainstTheFamilyTable) {
    struct Expect {
        std::string id;
        std::string model;
        bool supported;
    };
    // One row per camera of the default set: its ID, the model it must report, and whether the
    // family table should claim it. The foreign, simulator and line-scan cameras are the ones no
    // family matches.
    const Expect cases[] = {{kGigE, "HX-25M", true}, {kUsb, "HR120-C", true}, {kHeld, "HV-12M", true},
                            {kForeign, "CT-900X", false}, {kMixed, "HT-160M", true},
                            {kSimulator, "Kestra Camera Simulator", false}, {kLineScan, "LM-4096", false}};
    for (const auto& c : cases) {
        KstCPP::CameraPtr camera = CameraById(c.id);
        // A missing camera stops the test here, with its ID in the message, before the model is
        // read through a null pointer.
        ASSERT_TRUE(camera) << c.id;
        std::string model;
        ASSERT_EQ(camera->GetModel(model), KstErrorSuccess);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(InSupportedFamily(model), c.supported) << model;
    }
}

TEST_F(DefaultSetTest, ThreeTransportLayersAndFourInterfaces) {
    KstCPP::TransportLayerPtrVector layers;
    KstCPP::InterfacePtrVector interfaces;
    ASSERT_EQ(KstCPP::KstSystem::GetInstance().GetTransportLayers(layers), KstErrorSuccess);
    ASSERT_EQ(KstCPP::KstSystem::GetInstance().GetInterfaces(interfaces), KstErrorSuccess);
    EXPECT_EQ(layers.size(), 3u);
    EXPECT_EQ(interfaces.size(), 4u);
}

// The simulator's transport layer has no standard transport type and its own module file.
TEST_F(DefaultSetTest, SimulatorOnItsOwnTransportLayer) {
    KstCPP::CameraPtr simulator = CameraById(kSimulator);
    ASSERT_TRUE(simulator);
    // Starts at 99, which is not the unknown type, so the check below fails if the call succeeds
    // without writing the type.
    KstTransportLayerType type = 99;
    ASSERT_EQ(simulator->GetInterfaceType(type), KstErrorSuccess);
    EXPECT_EQ(type, KstTransportLayerType(KstTransportLayerTypeUnknown));
    KstCPP::TransportLayerPtr layer;
    ASSERT_EQ(simulator->GetTransportLayer(layer), KstErrorSuccess);
    std::string path;
    ASSERT_EQ(layer->GetPath(path), KstErrorSuccess);
    // Matched anywhere in the path, so only the folder and file name at its end matter.
    EXPECT_NE(path.find("/cti/KstCameraSimulatorTL.cti"), std::string::npos) << path;
    // The line-scan camera matches no family either, yet it reports the standard GigE type. The
    // unknown type therefore comes from the simulator's layer alone.
    KstCPP::CameraPtr lineScan = CameraById(kLineScan);
    ASSERT_TRUE(lineScan);
    ASSERT_EQ(lineScan->GetInterfaceType(type), KstErrorSuccess);
    EXPECT_EQ(type, KstTransportLayerType(KstTransportLayerTypeGEV));
}

TEST_F(DefaultSetTest, MapStorageOfEachCamera) {
    KstCPP::CameraPtr gige = OpenCamera(kGigE);
    ASSERT_TRUE(gige);
    EXPECT_EQ(Text(*gige, "PixelColorFilter"), "None");
    KstCPP::EnumEntryVector entries;
    ASSERT_EQ(FeatureOf(*gige, "FileSelector")->GetEntries(entries), KstErrorSuccess);
    std::vector<std::string> names;
    // Entry names are collected first so each expected name below can be found in any order.
    for (const auto& e : entries) {
        std::string n;
        e.GetName(n);
        names.push_back(n);
    }
    for (const char* expected : {"ShadingMap0", "DefPixMap0", "Userfile", "Firmware"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    int64_t revision = 0;
    ASSERT_EQ(FeatureOf(*gige, "DefectPixelCorrection_Revision")->GetValue(revision), KstErrorSuccess);
    EXPECT_EQ(revision, 4);
    KstCPP::StreamPtrVector streams;
    ASSERT_EQ(gige->GetStreams(streams), KstErrorSuccess);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(Text(*streams[0], "GVSPProtocol"), "UDP");
    EXPECT_EQ(FeatureOf(*streams[0], "GVSPAdjustPacketSize")->RunCommand(), KstErrorSuccess);
    gige->Close();

    KstCPP::CameraPtr usb = OpenCamera(kUsb);
    ASSERT_TRUE(usb);
    EXPECT_EQ(Text(*usb, "PixelColorFilter"), "BayerRG");
    EXPECT_EQ(Text(*usb, "NucControl"), "Off");
    EXPECT_TRUE(FeatureOf(*usb, "nucControl"));
    EXPECT_FALSE(FeatureOf(*usb, "DefPixMap0"));
    ASSERT_EQ(FeatureOf(*usb, "DefectPixelCorrection_Revision")->GetValue(revision), KstErrorSuccess);
    EXPECT_EQ(revision, 3);
    std::vector<uint8_t> map;
    ASSERT_EQ(Download(*usb, "Userfile", "nuc_usermap1.vx3", map), KstErrorSuccess);
    // At least 12 bytes are required before the byte reads below, so a short file fails here
    // instead of reading past the end.
    ASSERT_GE(map.size(), 12u);
    EXPECT_EQ(map[0], 0xFC);  // chunk container magic, little-endian
    EXPECT_EQ(map[3], 0x1F);
    usb->Close();

    // Shading map files and user maps on one camera; defect map files of revision 0.
    KstCPP::CameraPtr mixed = OpenCamera(kMixed);
    ASSERT_TRUE(mixed);
    KstCPP::FeaturePtr selector = FeatureOf(*mixed, "FileSelector");
    int64_t chunk = 0;
    // FileChunkId reports on the file FileSelector currently selects, so the selector is set
    // before each read and the two reads give different values.
    ASSERT_EQ(selector->SetValue("ShadingMap0"), KstErrorSuccess);
    ASSERT_EQ(FeatureOf(*mixed, "FileChunkId")->GetValue(chunk), KstErrorSuccess);
    EXPECT_EQ(chunk, 0x2004);
    ASSERT_EQ(selector->SetValue("DefPixMap0"), KstErrorSuccess);
    ASSERT_EQ(FeatureOf(*mixed, "FileChunkId")->GetValue(chunk), KstErrorSuccess);
    EXPECT_EQ(chunk, 4096);
    ASSERT_EQ(FeatureOf(*mixed, "NucControl")->SetValue("NucUserMap1"), KstErrorSuccess);
    ASSERT_EQ(FeatureOf(*mixed, "DefectPixelCorrection_Revision")->GetValue(revision), KstErrorSuccess);
    EXPECT_EQ(revision, 0);
    mixed->Close();
}

TEST_F(DefaultSetTest, InterfaceDeviceListGivesTheVendor) {
    KstCPP::CameraPtr camera = CameraById(kForeign);
    KstCPP::InterfacePtr iface;
    ASSERT_EQ(camera->GetInterface(iface), KstErrorSuccess);
    // The device list is refreshed before the range is read, so DeviceSelector spans the devices
    // present now.
    ASSERT_EQ(FeatureOf(*iface, "DeviceUpdateList")->RunCommand(), KstErrorSuccess);
    KstCPP::FeaturePtr selector = FeatureOf(*iface, "DeviceSelector");
    // Both start at -1, outside the expected range, so a call that succeeds without writing them
    // fails the checks.
    int64_t lo = -1, hi = -1;
    ASSERT_EQ(selector->GetRange(lo, hi), KstErrorSuccess);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);  // the camera in use elsewhere, this one and the line-scan camera
    std::map<std::string, std::string> vendors;
    // Inclusive bounds: with 0 and 2 the loop selects three devices and records each one's ID and
    // vendor.
    for (int64_t i = lo; i <= hi; ++i) {
        ASSERT_EQ(selector->SetValue(i), KstErrorSuccess);
        vendors[Text(*iface, "DeviceID")] = Text(*iface, "DeviceVendorName");
    }
    // operator[] inserts an empty vendor for an ID that was never listed, so a missing device
    // shows up as a mismatch.
    EXPECT_EQ(vendors[kForeign], "Corvane Technologies");
    EXPECT_EQ(vendors[kHeld], "Halvard Imaging");
    EXPECT_EQ(vendors[kLineScan], "Lumetra Vision");
}
