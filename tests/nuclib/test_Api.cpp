// The shared library as outside programs see it: its exported symbols, its load-time logging
// set-up with and without a configuration file beside it, and the exports' own checks.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>

namespace {

const std::set<std::string> kExports = {
    "KstNUCCreateMetaData",    "KstNUCFreeMetaData",  "KstNUCMetaDataAddFloatGain", "KstNUCMetaDataAddEnumGain",
    "KstNUCMetaDataAddSensorTemp", "KstNUCMetaDataAddExposureTime", "KstNUCFrameInit", "KstNUCFrameFree",
    "KstNUCReadImageFromFile", "KstNUCWriteImageToFile", "KstNUCAddImage", "KstNUCAddFrame",
    "KstNUCGetIdealValue",     "KstNUCProcess",       "KstNUCExport",               "KstNUCPrintVersion"};

std::string run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        size_t got;
        while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), got);
        pclose(pipe);
    }
    return output;
}

std::string text(const std::string& path)
{
    const std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

size_t occurrences(const std::string& haystack, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

// Copies the built library under the given name into a fresh folder and loads it there in a
// separate process; returns its standard output, standard error in *errors.
std::string loadCopy(const TempDir& dir, const std::string& name, std::string* errors)
{
    const std::string copy = dir.file(name);
    run("cp '" KSTNUC_LIBRARY "' '" + copy + "'");
    const std::string stderrFile = dir.file("stderr.txt");
    const std::string output = run("'" NUCLIB_LOADER "' '" + copy + "' 2>'" + stderrFile + "'");
    *errors = text(stderrFile);
    return output;
}

const char* const kBanner =
    "/////////////////////////////////////////////////////////////\n"
    "/// KstNUC Version: 1.0.1                                 ///\n"
    "/////////////////////////////////////////////////////////////\n"
    "\n";

}  // namespace

TEST(Api, ExportsExactlyTheSixteenFunctions)
{
    std::istringstream listing(run("nm -D --defined-only '" KSTNUC_LIBRARY "'"));
    std::set<std::string> exported;
    std::string address, type, name;
    while (listing >> address >> type >> name)
        exported.insert(name);
    EXPECT_EQ(exported, kExports);

    void* library = dlopen(KSTNUC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& symbol : kExports)
        EXPECT_NE(dlsym(library, symbol.c_str()), nullptr) << symbol;
    for (const char* inner : {"AddImage", "FrameInit", "FrameFree", "CreateMetaData", "WritePGM", "GetGOFunc",
                              "CalculateGOCorrection", "ExportNUCBinaryData"})
        EXPECT_EQ(dlsym(library, inner), nullptr) << inner;
    EXPECT_EQ(run("readelf -d '" KSTNUC_LIBRARY "'").find("Library soname: [libKstNUC.so.1]") != std::string::npos,
              true);
}

TEST(Api, LoadWithoutConfigurationFile)
{
    TempDir dir;
    std::string errors;
    const std::string output = loadCopy(dir, "libKstNUC.so.1", &errors);
    EXPECT_NE(errors.find("Failed to load XML file: "), std::string::npos) << errors;
    EXPECT_EQ(occurrences(errors, "[KstNUC] Failed to configure logging, reason: xmlConfigPath: '" +
                                      dir.file("KstNUC.xml") + "', versionString: '1.0.1'"),
              1u)
        << errors;
    // The coloured terminal at level Info shows the announcement; every export still works.
    EXPECT_NE(output.find("Initializing KstNUC API"), std::string::npos) << output;
    EXPECT_NE(output.find(kBanner), std::string::npos) << output;
    EXPECT_NE(output.find("AddFrame=1\n"), std::string::npos);
    EXPECT_NE(output.find("FrameInit=0\n"), std::string::npos);
}

TEST(Api, LoadWithConfigurationFileBesideTheLibrary)
{
    struct Case {
        const char* library;
        const char* configuration;
    } cases[] = {{"libKstNUC.so.1", "KstNUC.xml"}, {"libx.tar.so", "x.xml"}, {"LibKstNUC.so", "LibKstNUC.xml"}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string log = dir.file("nuc.log");
        writeFile(dir.file(c.configuration),
                  "<Settings><Logging><Level>Trace</Level><Sinks><Sink type=\"File\" format=\"CRV_Default\" "
                  "file-path=\"" + log + "\" mode=\"truncate\"/></Sinks></Logging></Settings>\n");
        std::string errors;
        const std::string output = loadCopy(dir, c.library, &errors);
        EXPECT_EQ(errors, "") << c.library;
        EXPECT_EQ(output, std::string(kBanner) + "AddFrame=1\nFrameInit=0\n") << c.library;
        const std::string records = text(log);
        EXPECT_NE(records.find("Initializing KstNUC API"), std::string::npos) << c.library;
        EXPECT_NE(records.find(dir.file(c.library)), std::string::npos) << records;
        // FrameInit writes its Trace records; the exports' own null check writes none.
        EXPECT_EQ(occurrences(records, "FrameInit"), 2u) << records;
        EXPECT_EQ(records.find("AddImage"), std::string::npos) << records;
    }
}

// A sink type the reader does not know gives one error line naming it; a format name it does not
// know gives that line too, and as the configuration is then incomplete, the library's "Failed to
// configure" line follows. Either way the rest of the file applies: the JSON file is written.
TEST(Api, LoadWithAnUnknownSinkTypeOrFormat)
{
    const struct {
        const char* terminal;
        const char* line;
        size_t lines;
    } cases[] = {
        {"<Sink type=\"TerminalColored\" format=\"CRV_Defualt\"/>",
         "Unknown log format (setting kept): CRV_Defualt (accepted: ", 2},
        {"<Sink type=\"TerminalColoured\" format=\"CRV_Default\"/>",
         "Unknown log sink type (sink skipped): TerminalColoured (accepted: ", 1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string log = dir.file("kstnuc.log");
        writeFile(dir.file("KstNUC.xml"),
                  std::string("<Settings><Logging><Level>Debug</Level><Sinks>") + c.terminal +
                      "<Sink type=\"File\" format=\"JSON\" file-path=\"" + log +
                      "\" mode=\"append\"/></Sinks></Logging></Settings>\n");
        std::string errors;
        loadCopy(dir, "libKstNUC.so.1", &errors);
        EXPECT_EQ(occurrences(errors, "\n"), c.lines) << errors;
        EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
        EXPECT_EQ(occurrences(errors, "[KstNUC] Failed to configure logging, reason: xmlConfigPath: '"),
                  c.lines - 1)
            << errors;
        EXPECT_NE(text(log).find("\"Message\": \"Initializing KstNUC API\""), std::string::npos)
            << text(log);
    }
}

// A configuration nested deeply enough to overflow the XML reader's stack is refused before it
// is parsed: the program that loads the library goes on with the fallback output.
TEST(Api, LoadWithDeeplyNestedConfigurationFile)
{
    TempDir dir;
    std::string xml = "<Settings><Logging>";
    for (int i = 0; i < 60000; ++i)
        xml += "<a>";
    writeFile(dir.file("KstNUC.xml"), xml);
    std::string errors;
    const std::string output = loadCopy(dir, "libKstNUC.so.1", &errors);
    EXPECT_NE(errors.find("Failed to load XML file: elements nested deeper than 64 levels"), std::string::npos)
        << errors;
    EXPECT_EQ(occurrences(errors, "[KstNUC] Failed to configure logging, reason: "), 1u) << errors;
    EXPECT_NE(output.find("Initializing KstNUC API"), std::string::npos) << output;
    EXPECT_NE(output.find("AddFrame=1\nFrameInit=0\n"), std::string::npos) << output;
}

TEST(Api, ExportsOwnChecks)
{
    uint32_t ideal = 77;
    KstNUCFrame frame{};
    EXPECT_EQ(KstNUCGetIdealValue(nullptr, &ideal), KstNUCErrorBadParameter);
    EXPECT_EQ(KstNUCGetIdealValue(&frame, nullptr), KstNUCErrorBadParameter);
    EXPECT_EQ(KstNUCGetIdealValue(&frame, &ideal), KstNUCErrorBadParameter);  // no buffer
    EXPECT_EQ(ideal, 77u);
    ASSERT_EQ(KstNUCFrameInit(2, 1, KstNUCPixelFormatMono16, &frame), KstNUCErrorSuccess);
    static_cast<uint16_t*>(frame.imageData)[0] = 10;
    static_cast<uint16_t*>(frame.imageData)[1] = 21;
    EXPECT_EQ(KstNUCGetIdealValue(&frame, &ideal), KstNUCErrorSuccess);
    EXPECT_EQ(ideal, 15u);

    KstNUCFrame avg{};
    ASSERT_EQ(KstNUCFrameInit(2, 1, KstNUCPixelFormatMono16, &avg), KstNUCErrorSuccess);
    EXPECT_EQ(KstNUCAddFrame(nullptr, &avg), KstNUCErrorBadParameter);
    EXPECT_EQ(KstNUCAddFrame(&frame, nullptr), KstNUCErrorBadParameter);
    frame.bufferSize = 3;  // a source smaller than its size says is refused, not overrun
    EXPECT_EQ(KstNUCAddFrame(&frame, &avg), KstNUCErrorWrongSize);
    frame.bufferSize = 4;
    EXPECT_EQ(KstNUCAddFrame(&frame, &avg), KstNUCErrorSuccess);
    EXPECT_EQ(static_cast<uint16_t*>(avg.imageData)[1], 21);
    // A source without pixels is AddImage's to refuse, as a null buffer.
    const KstNUCFrame empty{KstNUCPixelFormatMono16, nullptr, 0, 2, 1, 0};
    EXPECT_EQ(KstNUCAddFrame(&empty, &avg), KstNUCErrorBadParameter);
    KstNUCFrameFree(&avg);
    KstNUCFrameFree(&frame);
    KstNUCFrameFree(nullptr);
}
