#pragma once
// Works a simulated camera through the flat SDK interface, as the fuzz targets of the camera
// descriptions need it.

#include <string>

namespace fuzz {

// Starts the SDK on its default camera set, with the camera storage in the scratch folder
// unless KST_SIM_STATE_DIR names one; returns the default set's folder.
std::string startSimulatedSdk();

// Opens the camera (plain ID), reads every feature, sets every enumeration entry and integer
// bound, runs every command after each selector change, reads and writes the register areas,
// and closes it again. Failures are expected and ignored; only crashes count.
void exerciseCamera(const std::string& id);

}  // namespace fuzz
