/*
 * Drives one simulated camera through the flat C interface. startSimulatedSdk puts the simulator's
 * state into the scratch folder, unless the variable is already set, and starts the SDK.
 * exerciseCamera opens a camera by ID and reads and writes each of its features according to type.
 * It then runs the commands again after each enumeration entry is selected, reads and writes fixed
 * register addresses and stream features, and closes the camera. A failing call is simply passed
 * over unless a later call needs its result.
 */
#include "sim_exercise.h"

#include "fuzz_support.h"

#include <KstC/KstC.h>
#include <KstSim/KstSim.h>
#include <defectmapregisters.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

namespace {

// Enough to reach every behaviour of a description, few enough to keep each input quick.
constexpr uint32_t kMaxFeatures = 256;
// Each enumeration has at most 16 entries selected, and every selection runs all commands again,
// so this cap bounds the work for each input.
constexpr uint32_t kMaxEntries = 16;

// Uses a two-call pattern: the first call asks for the length, and the second fills a buffer one
// byte longer. The result is then cut to the length the second call reports, but never beyond that
// buffer. For example, a first length of 10 gives an 11-byte buffer, and a second report of 4
// keeps 4 characters. Any failure gives an empty string.
std::string text(KstErrorType (*call)(KstHandle, char*, uint32_t*), KstHandle handle)
{
    uint32_t length = 0;
    if (call(handle, nullptr, &length) != KstErrorSuccess)
        return {};
    std::string value(length + 1, '\0');
    if (call(handle, value.data(), &length) != KstErrorSuccess)
        return {};
    value.resize(std::min<size_t>(length, value.size()));
    return value;
}

// Uses the same two-call pattern, with the count capped before the buffer is sized. A container
// that reports 1000 features gets a 256-entry list, and the second call is told it may fill 256. A
// count of zero returns an empty list without the second call.
std::vector<KstHandle> features(KstHandle container)
{
    uint32_t count = 0;
    if (KstFeaturesList(container, nullptr, &count) != KstErrorSuccess)
        return {};
    count = std::min(count, kMaxFeatures);
    std::vector<KstHandle> list(count);
    if (count == 0 || KstFeaturesList(container, list.data(), &count) != KstErrorSuccess)
        return {};
    list.resize(std::min<size_t>(count, list.size()));
    return list;
}

// Reads a feature according to its data type and writes back a value taken from what it read.
// Integers get both range ends, floats the upper end, booleans their negation and strings a fixed
// text. Raw features get 16 bytes of the buffer just read. Enumerations are only read here, and
// commands and unknown types are left untouched.
void readFeature(KstHandle feature, KstFeatureDataType type)
{
    int64_t i = 0, lo = 0, hi = 0;
    double d = 0, dlo = 0, dhi = 0;
    int b = 0;
    switch (type) {
    case KstFeatureDataInt:
        KstFeatureIntGet(feature, &i);
        KstFeatureIntIncrementQuery(feature, &i);
        if (KstFeatureIntRangeQuery(feature, &lo, &hi) == KstErrorSuccess) {
            KstFeatureIntSet(feature, lo);
            KstFeatureIntSet(feature, hi);
        }
        break;
    case KstFeatureDataFloat:
        KstFeatureFloatGet(feature, &d);
        KstFeatureFloatIncrementQuery(feature, &d);
        if (KstFeatureFloatRangeQuery(feature, &dlo, &dhi) == KstErrorSuccess)
            KstFeatureFloatSet(feature, dhi);
        break;
    case KstFeatureDataBool:
        if (KstFeatureBoolGet(feature, &b) == KstErrorSuccess)
            KstFeatureBoolSet(feature, !b);
        break;
    case KstFeatureDataString: {
        uint32_t max = 0;
        text(KstFeatureStringGet, feature);
        KstFeatureStringMaxlengthQuery(feature, &max);
        KstFeatureStringSet(feature, "fuzz");
        break;
    }
    case KstFeatureDataEnum:
        text(KstFeatureEnumGet, feature);
        KstFeatureEnumGetValue(feature, &i);
        break;
    case KstFeatureDataRaw: {
        // The raw read offers 4096 bytes; the write sends the first 16 of them, which stay zero
        // wherever the read did not fill them.
        std::vector<uint8_t> buffer(4096);
        uint32_t size = static_cast<uint32_t>(buffer.size()), filled = 0;
        KstFeatureRawGet(feature, buffer.data(), &size, &filled);
        KstFeatureRawSet(feature, buffer.data(), 16);
        break;
    }
    default:
        break;
    }
}

// Both arrays are sized to the full reported count, but only the first kMaxEntries names are
// copied out. Null names are skipped, so the result may hold fewer entries.
std::vector<std::string> enumEntries(KstHandle feature)
{
    uint32_t count = 0;
    if (KstFeatureEnumEntries(feature, nullptr, nullptr, &count) != KstErrorSuccess)
        return {};
    std::vector<const char*> names(count);
    std::vector<int64_t> values(count);
    if (count == 0 || KstFeatureEnumEntries(feature, names.data(), values.data(), &count) != KstErrorSuccess)
        return {};
    std::vector<std::string> result;
    for (uint32_t n = 0; n < std::min<uint32_t>(count, kMaxEntries); ++n)
        if (names[n])
            result.emplace_back(names[n]);
    return result;
}

// Starts each command and asks once whether it has finished, without waiting for it.
void runCommands(const std::vector<KstHandle>& commands)
{
    for (KstHandle command : commands) {
        int done = 0;
        KstFeatureCommandRun(command);
        KstFeatureCommandIsDone(command, &done);
    }
}

// At each address it reads 64 bytes, writes back the first 4 and reads those 4 again. Because the
// buffer starts zeroed, a read that fails leads to zeros being written.
void exerciseMemory(KstHandle camera)
{
    // The low words, a typical block, the defect map control words and the first entries.
    namespace reg = Rovik::DefectMapRegisters;
    const uint64_t areas[] = {0x0, 0x20000, reg::kControl, reg::kSelectedMap, reg::kClearMap,
                              reg::kEntryCount, reg::kEntries};
    for (uint64_t address : areas) {
        uint8_t buffer[64] = {};
        uint32_t done = 0;
        KstCameraReadMemory(camera, address, buffer, sizeof buffer, &done);
        KstCameraWriteMemory(camera, address, buffer, 4, &done);
        KstCameraReadMemory(camera, address, buffer, 4, &done);
    }
}

}  // namespace

std::string startSimulatedSdk()
{
    if (!std::getenv("KST_SIM_STATE_DIR"))
        setenv("KST_SIM_STATE_DIR", (scratchDir() + "/state").c_str(), 1);
    KstStartup();
    return KstSim::ConfigDir();
}

// Works in a fixed order. First every feature is read and written while commands and enumerations
// are collected. The commands then run once, and again after each accepted enumeration entry.
// Memory comes next, then stream features. An unknown ID, or a camera that will not open, returns
// before anything is touched.
void exerciseCamera(const std::string& id)
{
    KstHandle camera = nullptr;
    if (KstCameraByID(id.c_str(), &camera) != KstErrorSuccess)
        return;
    if (KstCameraOpen(camera, KstAccessModeFull) != KstErrorSuccess)
        return;

    std::vector<KstHandle> commands;
    std::vector<KstHandle> enums;
    for (KstHandle feature : features(camera)) {
        KstFeatureDataType type = KstFeatureDataUnknown;
        if (KstFeatureGetDataType(feature, &type) != KstErrorSuccess)
            continue;
        // A reset takes the camera away for a while: it would only slow the search down.
        if (type == KstFeatureDataCommand && text(KstFeatureGetName, feature) != "DeviceReset")
            commands.push_back(feature);
        if (type == KstFeatureDataEnum)
            enums.push_back(feature);
        readFeature(feature, type);
    }
    runCommands(commands);
    for (KstHandle feature : enums) {
        for (const std::string& entry : enumEntries(feature)) {
            if (KstFeatureEnumSet(feature, entry.c_str()) == KstErrorSuccess)
                runCommands(commands);
        }
    }
    exerciseMemory(camera);

    // Asks for at most four streams, and caps the reported count at 4 again before indexing the
    // array.
    KstHandle streams[4] = {};
    uint32_t streamCount = 4;
    if (KstCameraGetStreams(camera, streams, &streamCount) == KstErrorSuccess)
        for (uint32_t s = 0; s < std::min<uint32_t>(streamCount, 4); ++s)
            for (KstHandle feature : features(streams[s])) {
                KstFeatureDataType type = KstFeatureDataUnknown;
                if (KstFeatureGetDataType(feature, &type) == KstErrorSuccess)
                    readFeature(feature, type);
            }
    KstCameraClose(camera);
}

}  // namespace fuzz
