// kstsim: shows and changes the simulated cameras.
//
//   kstsim list            cameras the SDK sees now
//   kstsim plug <id>       plugs a camera of the configuration in (every running program notices)
//   kstsim unplug <id>     pulls it out
//   kstsim reset <id> [ms] restarts a plugged camera: it leaves every running program and returns
//                          after ms milliseconds (default 300)
//   kstsim where           the configuration and state folders in use

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Display name for the Transport column; any type outside the four cases prints as other.
const char* transportName(KstTransportLayerType type) {
    switch (type) {
    case KstTransportLayerTypeGEV: return "GigE Vision";
    case KstTransportLayerTypeU3V: return "USB3 Vision";
    case KstTransportLayerTypeCXP: return "CoaXPress";
    case KstTransportLayerTypeCL: return "Camera Link";
    default: return "other";
    }
}

// Also shows the folders currently in use, read from KstSim; exit status 2 marks bad arguments,
// apart from the failures that return 1.
int usage() {
    std::fprintf(stderr,
                 "usage: kstsim list | plug <camera id> | unplug <camera id> | reset <camera id> [ms] | where\n"
                 "Configuration folder: KST_SIM_CONFIG_DIR (now %s)\n"
                 "Camera storage:       KST_SIM_STATE_DIR (now %s)\n",
                 KstSim::ConfigDir().c_str(), KstSim::StateDir().c_str());
    return 2;
}

// Needs the camera system started, and shuts it down on each path after a successful start; a
// failed listing still shuts down before returning 1.
int list() {
    KstCPP::KstSystem& system = KstCPP::KstSystem::GetInstance();
    if (system.Startup() != KstErrorSuccess) {
        std::fprintf(stderr, "kstsim: the camera system did not start\n");
        return 1;
    }
    KstCPP::CameraPtrVector cameras;
    const KstErrorType err = system.GetCameras(cameras);
    if (err != KstErrorSuccess) {
        std::fprintf(stderr, "kstsim: listing cameras failed: %s\n", KstErrorText(err));
        system.Shutdown();
        return 1;
    }
    std::printf("%-20s %-24s %-22s %-12s %-8s %s\n", "ID", "Model", "Vendor", "Transport", "Interface", "Access");
    for (const auto& camera : cameras) {
        // Getter results are not checked: a failing getter leaves its string empty, and the row is
        // still printed.
        std::string id, model, vendor, ifaceId;
        camera->GetID(id);
        camera->GetModel(model);
        // The vendor is read through KstSim by camera ID, not through the Camera object.
        KstSim::FeatureValue(id, "DeviceVendorName", vendor);
        KstTransportLayerType type = KstTransportLayerTypeUnknown;
        camera->GetInterfaceType(type);
        KstCPP::InterfacePtr iface;
        // ifaceId stays empty when there is no interface or the lookup fails.
        if (camera->GetInterface(iface) == KstErrorSuccess && iface) iface->GetID(ifaceId);
        // If GetPermittedAccess fails, access stays 0 and the row shows read only.
        KstAccessModeType access = 0;
        camera->GetPermittedAccess(access);
        std::printf("%-20s %-24s %-22s %-12s %-9s %s\n", id.c_str(), model.c_str(), vendor.c_str(),
                    transportName(type), ifaceId.c_str(), (access & 9) ? "full" : "read only (in use)");
    }
    if (cameras.empty()) std::printf("(no camera plugged in)\n");
    system.Shutdown();
    return 0;
}

// Only edits the simulation configuration; the camera system is not started for it.
int plug(const char* id, bool plugged) {
    if (!KstSim::SetPluggedInConfig(id, plugged)) {
        std::fprintf(stderr, "kstsim: cannot %s %s: no such camera in %s/cameras.xml, or the file is not writable\n",
                     plugged ? "plug" : "unplug", id, KstSim::ConfigDir().c_str());
        return 1;
    }
    std::printf("%s %s\n", id, plugged ? "plugged in" : "unplugged");
    return 0;
}

int reset(const char* id, const char* delay) {
    char* end = nullptr;
    // Without a delay argument the wait is 300 ms; a given delay must parse fully as a decimal
    // number from 0 to 600000, so 12x or -5 leads to usage and exit status 2.
    const long ms = delay ? std::strtol(delay, &end, 10) : 300;
    if (delay && (*end != '\0' || ms < 0 || ms > 600000)) return usage();
    KstCPP::KstSystem& system = KstCPP::KstSystem::GetInstance();
    if (system.Startup() != KstErrorSuccess) {
        std::fprintf(stderr, "kstsim: the camera system did not start\n");
        return 1;
    }
    // The camera system is shut down whether or not the reset succeeded; a false result is
    // reported as the camera not being plugged in.
    const bool done = KstSim::ResetDevice(id, static_cast<int>(ms));
    system.Shutdown();
    if (!done) {
        std::fprintf(stderr, "kstsim: %s is not plugged in\n", id);
        return 1;
    }
    std::printf("%s reset: back in %ld ms\n", id, ms);
    return 0;
}

}  // namespace

// Commands are matched by exact argument count: reset takes an optional fourth argument, and
// anything else, including extra arguments, ends in usage.
int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "list")) return list();
    if (argc == 2 && !std::strcmp(argv[1], "where")) {
        std::printf("configuration: %s\nstate:         %s\n", KstSim::ConfigDir().c_str(), KstSim::StateDir().c_str());
        return 0;
    }
    if (argc == 3 && !std::strcmp(argv[1], "plug")) return plug(argv[2], true);
    if (argc == 3 && !std::strcmp(argv[1], "unplug")) return plug(argv[2], false);
    if ((argc == 3 || argc == 4) && !std::strcmp(argv[1], "reset")) return reset(argv[2], argc == 4 ? argv[3] : nullptr);
    return usage();
}
