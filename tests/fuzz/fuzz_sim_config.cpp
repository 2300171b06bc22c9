// The simulated SDK's "cameras.xml": each input becomes the configuration file of a folder
// whose models/ holds the default camera models; every camera it lists is then opened and
// worked once.

#include "fuzz_support.h"
#include "sim_exercise.h"

#include <KstSim/KstSim.h>

#include <filesystem>
#include <string>

namespace {
std::string configDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string defaults = fuzz::startSimulatedSdk();
    configDir = fuzz::scratchDir() + "/config";
    std::filesystem::create_directories(configDir);
    std::filesystem::copy(defaults + "/models", configDir + "/models",
                          std::filesystem::copy_options::recursive);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeInput("config/cameras.xml", data, size);
    if (!KstSim::UseConfigDir(configDir) && !KstSim::ReloadConfig())
        return 0;
    for (const std::string& id : KstSim::PluggedCameras())
        fuzz::exerciseCamera(id);
    return 0;
}
