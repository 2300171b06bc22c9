// Camera descriptions with bad values: the one camera is left out with an error naming its file
// and what is wrong, the others load, at start-up and when the configuration changes on the
// notification thread. The default set's factory maps are sealed containers of the sensor's size.

#include "SdkTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace sdktest;

namespace {

// A minimal description that loads. It uses the same opening element as ModelWith, so a bad model
// differs from it only in the elements placed inside.
const char* const kGoodModel =
    R"(<CameraModel vendor="Halvard Imaging" model="HX-10M" transport="GEV">
         <Features><Integer name="SensorWidth" value="64" access="R"/></Features>
       </CameraModel>)";

// Wraps the given elements in that same opening and closing element.
std::string ModelWith(const std::string& inside) {
    return R"(<CameraModel vendor="Halvard Imaging" model="HX-10M" transport="GEV">)" + inside + "</CameraModel>";
}

// Opens with truncation, so a second write to the same path replaces the earlier text instead of
// appending to it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
}

// A configuration folder with the given cameras (id, model file) on one GigE interface.
class ConfigFolder {
public:
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, terminated buffer;
    // hence the copy into a char vector. TMPDIR is used when set, /tmp otherwise.
    ConfigFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp ? tmp : "/tmp") + "/kstsim-descriptions-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) dir = name.data();
        ::mkdir((dir + "/models").c_str(), 0700);
    }
    // Removes the folder and everything in it through the shell. The path is single-quoted so
    // spaces in TMPDIR do not split it.
    ~ConfigFolder() { std::system(("rm -rf '" + dir + "'").c_str()); }

    void model(const std::string& file, const std::string& xml) const { WriteText(dir + "/models/" + file, xml); }

    // Builds a configuration with one GigE transport layer holding the single interface eth0. Each
    // pair becomes one Camera element, in the order given, pointing at its file under models.
    void cameras(const std::vector<std::pair<std::string, std::string>>& list) const {
        std::string xml = R"(<KstSimConfiguration><TransportLayer id="KstGEVTL" type="GEV" cti="KstGEVTL.cti">)"
                          R"(<Interface id="eth0"/></TransportLayer>)";
        for (const auto& camera : list)
            xml += R"(<Camera id=")" + camera.first + R"(" model=")" + camera.second + R"(" interface="eth0"/>)";
        xml += "</KstSimConfiguration>";
        // Written beside and renamed, as an editor would: the folder never holds half a file.
        WriteText(dir + "/cameras.xml.new", xml);
        std::rename((dir + "/cameras.xml.new").c_str(), (dir + "/cameras.xml").c_str());
    }

    std::string dir;
};

// One faulty case: a label for the trace, the elements that make the model invalid, and a piece of
// text the error line must contain.
struct BadDescription {
    const char* name;
    std::string inside;  // elements of the bad model
    const char* what;    // part of the error line
};

// Each case holds one faulty element, so the single error expected per bad camera can be matched
// to its cause by substring.
std::vector<BadDescription> BadDescriptions() {
    return {
        {"raw size -1", R"(<Features><Raw name="Blob" size="-1"/></Features>)", "Raw Blob: size -1 is out of range"},
        {"enumeration numbered past the largest value",
         R"(<Features><Enumeration name="Mode"><Entry name="Last" value="0x7fffffffffffffff"/>)"
         R"(<Entry name="Next"/></Enumeration></Features>)",
         "entry Next would be numbered past the largest value"},
        {"negative factory payload",
         R"(<FileAccess><File entry="Data"><Content container="0x2001" payload="-4"/></File></FileAccess>)",
         "payload -4 is out of range"},
        {"memory block of 4000000000 bytes", R"(<Memory><Block address="0x1000" size="4000000000"/></Memory>)",
         "size 4000000000 is out of range"},
        {"file operation without file access", R"(<Features><Command name="FileOperationExecute"/></Features>)",
         "Command FileOperationExecute: the simulator makes this feature itself"},
        {"register defect maps without maps", R"(<DefectMaps storage="register" maps=""/>)",
         "register storage needs 1 to 64 maps"},
        {"integer outside its range", R"(<Features><Integer name="Gain" value="7" min="0" max="4"/></Features>)",
         "value 7 is out of range"},
        {"factory map without height",
         R"(<FileAccess><File entry="ShadingMap0"><Content nucMap="0x2001" width="64" height="0"/></File></FileAccess>)",
         "height 0 is out of range"},
        {"firmware slot leaving the bus four times",
         R"(<FileAccess><File entry="Firmware" modes="Write" firmware="true" busDrops="4"/></FileAccess>)",
         "busDrops 4 is out of range"},
    };
}

// Reads four bytes at offset as a little-endian word: bytes FC AD 56 1F give 0x1F56ADFC. The
// caller must keep offset + 4 within the buffer.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t offset) {
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16 |
           uint32_t(b[offset + 3]) << 24;
}

// Adds every whole 4-byte word, wrapping modulo 2^32, and ignores up to three trailing bytes. A
// sealed container sums to zero.
uint32_t WordSum(const std::vector<uint8_t>& b) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= b.size(); i += 4) sum += WordAt(b, i);
    return sum;
}

}  // namespace

// defaults is filled when the fixture is built, before any test body switches folders. TearDown
// switches back before the base teardown, so a test that ends early on an assertion still leaves
// the default set in use.
class DescriptionTest : public SdkTest {
protected:
    void TearDown() override {
        KstSim::UseConfigDir(defaults);
        SdkTest::TearDown();
    }
    const std::string defaults = KstSim::ConfigDir();
};

TEST_F(DescriptionTest, TheDefaultSetLoadsWithoutComplaint) {
    EXPECT_EQ(KstSim::ConfigurationErrors(), std::vector<std::string>());
    EXPECT_EQ(KstSim::PluggedCameras().size(), 7u);  // with the simulator and the line-scan camera
}

TEST_F(DescriptionTest, ABadDescriptionLeavesOutItsCameraOnly) {
    for (const BadDescription& bad : BadDescriptions()) {
        SCOPED_TRACE(bad.name);
        // A new folder for each case. On a normal pass, the switch back to the defaults at the end
        // of the loop body comes before the folder is deleted.
        ConfigFolder folder;
        folder.model("good.xml", kGoodModel);
        folder.model("bad.xml", ModelWith(bad.inside));
        // The bad camera sits between two good ones, so the expected list shows that loading
        // continues past it and keeps the order.
        folder.cameras({{"DEV_GOOD_1", "good.xml"}, {"DEV_BAD_1", "bad.xml"}, {"DEV_GOOD_2", "good.xml"}});
        ASSERT_TRUE(KstSim::UseConfigDir(folder.dir));
        EXPECT_EQ(KstSim::PluggedCameras(), (std::vector<std::string>{"DEV_GOOD_1", "DEV_GOOD_2"}));
        const std::vector<std::string> errors = KstSim::ConfigurationErrors();
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 can only match at the very start, which makes this a starts-with
        // test on the file path and separator.
        EXPECT_EQ(errors[0].rfind(folder.dir + "/models/bad.xml: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(bad.what), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("DEV_BAD_1"), std::string::npos) << errors[0];
        // The same description handed over in-process is refused as well.
        KstSim::CameraDescription added;
        added.id = "DEV_BAD_ADDED";
        added.modelXml = ModelWith(bad.inside);
        // AddCamera returns false for the same model text, so in-process descriptions go through
        // the same checks as files.
        EXPECT_FALSE(KstSim::AddCamera(added));
        // Switching back inside the loop means each case starts from the default set before the
        // next folder is made.
        KstSim::UseConfigDir(defaults);
    }
}

TEST_F(DescriptionTest, ABadDescriptionArrivingLaterIsLeftOutOnTheNotificationThread) {
    ConfigFolder folder;
    folder.model("good.xml", kGoodModel);
    folder.cameras({{"DEV_GOOD_1", "good.xml"}});
    // The folder holds only DEV_GOOD_1 when the observer registers, so the events awaited below
    // come from the rewrite that follows.
    ASSERT_TRUE(KstSim::UseConfigDir(folder.dir));
    auto observer = std::make_shared<RecordingObserver>();
    ASSERT_EQ(KstCPP::KstSystem::GetInstance().RegisterCameraListObserver(observer), KstErrorSuccess);

    const std::vector<BadDescription> bad = BadDescriptions();
    std::vector<std::pair<std::string, std::string>> cameras{{"DEV_GOOD_1", "good.xml"}};
    // Each bad case gets its own numbered model file and camera, so all faulty descriptions arrive
    // in one configuration change.
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string file = "bad" + std::to_string(i) + ".xml";
        folder.model(file, ModelWith(bad[i].inside));
        cameras.push_back({"DEV_BAD_" + std::to_string(i), file});
    }
    // DEV_GOOD_2 comes after all the bad cameras; its arrival is what the wait below watches for.
    cameras.push_back({"DEV_GOOD_2", "good.xml"});
    folder.cameras(cameras);

    // The notification thread notices the change; only the good camera arrives.
    ASSERT_TRUE(WaitFor([&] { return !observer->reasonsFor("DEV_GOOD_2").empty(); }));
    EXPECT_EQ(observer->reasonsFor("DEV_GOOD_2"), std::vector<std::string>{"in"});
    // The first recorded event came on a thread other than the test's, so the change was picked up
    // on the notification thread.
    EXPECT_NE(observer->events().front().thread, std::this_thread::get_id());
    for (size_t i = 0; i < bad.size(); ++i)
        EXPECT_TRUE(observer->reasonsFor("DEV_BAD_" + std::to_string(i)).empty()) << bad[i].name;
    EXPECT_EQ(KstSim::PluggedCameras(), (std::vector<std::string>{"DEV_GOOD_1", "DEV_GOOD_2"}));
    // One error per bad camera and none for the good ones.
    EXPECT_EQ(KstSim::ConfigurationErrors().size(), bad.size());
    KstCPP::KstSystem::GetInstance().UnregisterCameraListObserver(observer);
}

TEST_F(DescriptionTest, FactoryMapsAreSealedContainersOfTheSensorsSize) {
    struct Map {
        std::string camera;
        std::string entry;
        std::string name;
        uint32_t chunkId;
        uint32_t width;
        uint32_t height;
        bool userMap;
    };
    const Map maps[] = {{kGigE, "ShadingMap0", "", 0x2001, 5120, 5120, false},
                        {kUsb, "Userfile", "nuc_usermap0.vx3", 0x2000, 4096, 3000, true},
                        {kMixed, "Userfile", "nuc_usermap0.vx3", 0x2000, 4096, 4096, true}};
    for (const Map& m : maps) {
        SCOPED_TRACE(m.camera + " " + m.entry + " " + m.name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(KstSim::ReadCameraFile(m.camera, m.entry, m.name, bytes));
        const size_t header = m.userMap ? 40 : 12;  // user maps: an empty 0x980 chunk first
        // 2ull keeps the product in 64 bits. For the GigE map: 12 + 20 + 2 * 5120 * 5120 =
        // 52428832 bytes.
        ASSERT_EQ(bytes.size(), header + 20 + 2ull * m.width * m.height);
        EXPECT_EQ(WordAt(bytes, 0), 0x1F56ADFCu);
        // Word 4 holds the whole file length, header included.
        EXPECT_EQ(WordAt(bytes, 4), bytes.size());
        if (m.userMap) {
            EXPECT_EQ(WordAt(bytes, 8), 0u);  // user maps carry no checksum
            EXPECT_EQ(WordAt(bytes, 12), 0x980u);
            // 28 is 40 minus 12: the empty chunk takes bytes 12 to 39, so the map chunk starts at
            // offset 40.
            EXPECT_EQ(WordAt(bytes, 16), 28u);
        } else {
            // Factory maps are checksummed so that all their words add up to zero.
            EXPECT_EQ(WordSum(bytes), 0u);
        }
        EXPECT_EQ(WordAt(bytes, header), m.chunkId);
        // The chunk length is 20 bytes plus two bytes per pixel.
        EXPECT_EQ(WordAt(bytes, header + 4), 20 + 2 * m.width * m.height);
        EXPECT_EQ(WordAt(bytes, header + 8), m.width);
        EXPECT_EQ(WordAt(bytes, header + 12), m.height);
    }

    // The factory defect map: sensor width and pixel count, typed entries, sealed.
    std::vector<uint8_t> defects;
    ASSERT_TRUE(KstSim::ReadCameraFile(kGigE, "DefPixMap0", "", defects));
    ASSERT_GE(defects.size(), 32u);
    EXPECT_EQ(WordAt(defects, 4), defects.size());
    EXPECT_EQ(WordAt(defects, 12), 4100u);
    // The chunk that starts at offset 12 runs to the end of the file.
    EXPECT_EQ(WordAt(defects, 16), defects.size() - 12);
    EXPECT_EQ(WordAt(defects, 20), 5120u);
    // Word 24 holds the sensor's pixel count: 5120 * 5120 = 26214400.
    EXPECT_EQ(WordAt(defects, 24), 5120u * 5120u);
    // After the 32-byte head, the rest of the file is whole 12-byte entries.
    EXPECT_EQ((defects.size() - 32) % 12, 0u);
    EXPECT_EQ(WordSum(defects), 0u);
}
