// Feature data types and the accessors each one takes; limits, access and enumeration entries.

#include "SdkTestSupport.h"

using namespace sdktest;

namespace {

// One row per feature: the data type GetDataType must report, then for the int64, double, bool,
// text and raw GetValue overloads whether each should succeed; any reader marked false is expected
// to return KstErrorWrongType.
struct TypeCase {
    const char* feature;
    KstFeatureDataType type;
    // Which readers succeed: int64, double, bool, text, raw.
    bool readsInt, readsDouble, readsBool, readsText, readsRaw;
};

// The enumeration row is the only one readable two ways, as its integer value and as its entry
// name; the command row marks no reader, so RunCommand is the only call expected to succeed on it.
const TypeCase kTypes[] = {
    {"Width", KstFeatureDataInt, true, false, false, false, false},
    {"ExposureTime", KstFeatureDataFloat, false, true, false, false, false},
    {"PixelFormat", KstFeatureDataEnum, true, false, false, true, false},
    {"DeviceManufacturerInfo", KstFeatureDataString, false, false, false, true, false},
    {"ReverseX", KstFeatureDataBool, false, false, true, false, false},
    {"TriggerSoftware", KstFeatureDataCommand, false, false, false, false, false},
    {"FileAccessBuffer", KstFeatureDataRaw, false, false, false, false, true},
};

// Maps a row's flag to the one code the test accepts: true gives KstErrorSuccess, false gives
// KstErrorWrongType, so any other error fails the check.
KstErrorType expected(bool ok) { return ok ? KstErrorSuccess : KstErrorWrongType; }

}  // namespace

class FeatureTypeTest : public SdkTest {
protected:
    // The base setup runs first, then the GigE camera is opened; a failed ASSERT here ends the
    // test before its body runs and leaves camera null.
    void SetUp() override {
        SdkTest::SetUp();
        camera = OpenCamera(kGigE);
        ASSERT_TRUE(camera);
    }
    // Close is skipped when SetUp could not open a camera, and happens before the base teardown.
    void TearDown() override {
        if (camera) camera->Close();
        SdkTest::TearDown();
    }
    KstCPP::CameraPtr camera;
};

TEST_F(FeatureTypeTest, EachTypeAnswersOnlyItsOwnAccessors) {
    for (const auto& c : kTypes) {
        SCOPED_TRACE(c.feature);
        KstCPP::FeaturePtr f = FeatureOf(*camera, c.feature);
        ASSERT_TRUE(f);
        KstFeatureDataType type = 0;
        ASSERT_EQ(f->GetDataType(type), KstErrorSuccess);
        EXPECT_EQ(type, c.type);
        // Each reader gets its own variable; only the return codes are compared, not the values
        // written into them.
        int64_t i = 0;
        double d = 0;
        bool b = false;
        std::string s;
        std::vector<uint8_t> raw;
        EXPECT_EQ(f->GetValue(i), expected(c.readsInt));
        EXPECT_EQ(f->GetValue(d), expected(c.readsDouble));
        EXPECT_EQ(f->GetValue(b), expected(c.readsBool));
        EXPECT_EQ(f->GetValue(s), expected(c.readsText));
        EXPECT_EQ(f->GetValue(raw), expected(c.readsRaw));
        // RunCommand is tried on every feature; the expected code is derived from the row's type,
        // so only the command row may succeed.
        EXPECT_EQ(f->RunCommand(), expected(c.type == KstFeatureDataCommand));
    }
    KstCPP::FeaturePtr missing;
    // An unknown name fails the lookup itself with KstErrorNotFound, unlike a known feature read
    // with the wrong type.
    EXPECT_EQ(camera->GetFeatureByName("NoSuchFeature", missing), KstErrorNotFound);
}

TEST_F(FeatureTypeTest, IntegerLimitsAndIncrement) {
    KstCPP::FeaturePtr width = FeatureOf(*camera, "Width");
    int64_t lo = 0, hi = 0, inc = 0;
    // With range 16..5120 and increment 16, 1024 (64 × 16) is accepted, 1030 leaves a remainder of
    // 6 and is refused, and 8192 lies above the maximum.
    ASSERT_EQ(width->GetRange(lo, hi), KstErrorSuccess);
    ASSERT_EQ(width->GetIncrement(inc), KstErrorSuccess);
    EXPECT_EQ(lo, 16);
    EXPECT_EQ(hi, 5120);
    EXPECT_EQ(inc, 16);
    EXPECT_EQ(width->SetValue(1024), KstErrorSuccess);
    EXPECT_EQ(width->SetValue(1030), KstErrorInvalidValue);  // off the increment
    EXPECT_EQ(width->SetValue(8192), KstErrorInvalidValue);
    long long value = 0;  // what Qt callers hand in (qlonglong)
    // Reading 1024 back shows that the two refused writes left the value unchanged.
    ASSERT_EQ(width->GetValue(value), KstErrorSuccess);
    EXPECT_EQ(value, 1024);

    KstCPP::FeaturePtr exposure = FeatureOf(*camera, "ExposureTime");
    double dlo = 0, dhi = 0;
    // Only the lower limit is checked: 1.0 falls below 12.0 and is refused, while 2500.5 shows
    // that fractional values are taken.
    ASSERT_EQ(exposure->GetRange(dlo, dhi), KstErrorSuccess);
    EXPECT_DOUBLE_EQ(dlo, 12.0);
    EXPECT_EQ(exposure->SetValue(2500.5), KstErrorSuccess);
    EXPECT_EQ(exposure->SetValue(1.0), KstErrorInvalidValue);
}

TEST_F(FeatureTypeTest, EnumerationByNameAndByValue) {
    KstCPP::FeaturePtr format = FeatureOf(*camera, "PixelFormat");
    // Set by name, the entry reads back as its integer; set by integer, it reads back by name, so
    // both directions go through the same entry mapping.
    EXPECT_EQ(format->SetValue("Mono12"), KstErrorSuccess);
    int64_t value = 0;
    ASSERT_EQ(format->GetValue(value), KstErrorSuccess);
    EXPECT_EQ(value, 0x01100005);
    EXPECT_EQ(format->SetValue(0x01100003), KstErrorSuccess);  // Mono10 by its value
    std::string name;
    ASSERT_EQ(format->GetValue(name), KstErrorSuccess);
    EXPECT_EQ(name, "Mono10");
    EXPECT_EQ(format->SetValue("Mono12Packed"), KstErrorInvalidValue);  // listed, not available
    // Neither refused write changes the selection: the name still reads Mono10 afterwards.
    EXPECT_EQ(format->SetValue("Bogus"), KstErrorInvalidValue);
    ASSERT_EQ(format->GetValue(name), KstErrorSuccess);
    EXPECT_EQ(name, "Mono10");
}

TEST_F(FeatureTypeTest, AccessRights) {
    KstCPP::FeaturePtr info = FeatureOf(*camera, "DeviceManufacturerInfo");
    // writable starts true so the test can see IsWritable actually write false.
    bool readable = false, writable = true;
    ASSERT_EQ(info->IsReadable(readable), KstErrorSuccess);
    ASSERT_EQ(info->IsWritable(writable), KstErrorSuccess);
    EXPECT_TRUE(readable);
    EXPECT_FALSE(writable);
    // A read-only feature answers a write with KstErrorInvalidAccess, not KstErrorWrongType.
    EXPECT_EQ(info->SetValue("changed"), KstErrorInvalidAccess);
    // The control interface writes past the access rights, also to the stream's features.
    ASSERT_TRUE(KstSim::SetFeatureValue(kGigE, "DeviceManufacturerInfo", "patched"));
    // The SDK read returns the value the simulator wrote behind its back, so GetValue reflects
    // changes made on the device side.
    std::string text;
    ASSERT_EQ(info->GetValue(text), KstErrorSuccess);
    EXPECT_EQ(text, "patched");
    ASSERT_TRUE(KstSim::SetFeatureValue(kGigE, "GVSPProtocol", "TCP"));
    ASSERT_TRUE(KstSim::FeatureValue(kGigE, "GVSPProtocol", text));
    EXPECT_EQ(text, "TCP");
    // The same interface that ignores access rights still rejects a value outside the feature's
    // choices: TCP is taken, SCTP is not.
    EXPECT_FALSE(KstSim::SetFeatureValue(kGigE, "GVSPProtocol", "SCTP"));

    KstCPP::FeaturePtr reverse = FeatureOf(*camera, "ReverseX");
    EXPECT_EQ(reverse->SetValue(true), KstErrorSuccess);
    bool b = false;
    ASSERT_EQ(reverse->GetValue(b), KstErrorSuccess);
    EXPECT_TRUE(b);

    // A camera opened for reading only refuses writes; a closed camera refuses everything.
    camera->Close();
    // A feature pointer taken before Close stays usable but reports KstErrorDeviceNotOpen;
    // reopening in read mode makes reads work again through the same pointer.
    EXPECT_EQ(reverse->GetValue(b), KstErrorDeviceNotOpen);
    ASSERT_EQ(camera->Open(KstAccessModeRead), KstErrorSuccess);
    EXPECT_EQ(reverse->GetValue(b), KstErrorSuccess);
    EXPECT_EQ(reverse->SetValue(false), KstErrorInvalidAccess);
}

TEST_F(FeatureTypeTest, CommandsCompleteAtOnce) {
    KstCPP::FeaturePtr start = FeatureOf(*camera, "AcquisitionStart");
    KstCPP::FeaturePtr locked = FeatureOf(*camera, "TLParamsLocked");
    ASSERT_EQ(start->RunCommand(), KstErrorSuccess);
    bool done = false;
    ASSERT_EQ(start->IsCommandDone(done), KstErrorSuccess);
    // Done is reported right after RunCommand returns, with no polling.
    EXPECT_TRUE(done);
    int64_t value = 0;
    ASSERT_EQ(locked->GetValue(value), KstErrorSuccess);
    EXPECT_EQ(value, 1);  // streaming locks the transport parameters
    // The client can clear the lock again by writing 0.
    EXPECT_EQ(locked->SetValue(0), KstErrorSuccess);
}
