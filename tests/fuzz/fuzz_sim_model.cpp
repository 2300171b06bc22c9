// The simulated SDK's camera model descriptions: each input is added as a camera's model, and
// when that is accepted the camera is opened and every feature, command and the register
// areas are worked once, as a program exploring an unknown camera would.

#include "fuzz_support.h"
#include "sim_exercise.h"

#include <KstC/KstC.h>
#include <KstSim/KstSim.h>

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startSimulatedSdk();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KstSim::CameraDescription camera;
    camera.id = "DEV_FUZZ_0001";
    camera.modelXml.assign(reinterpret_cast<const char*>(data), size);
    if (!KstSim::AddCamera(camera))
        return 0;
    fuzz::exerciseCamera(camera.id);
    KstSim::RemoveCamera(camera.id);
    return 0;
}
