#pragma once
// Simulated firmware files: "KSTSIMFW", one byte n (1 to 32), then n bytes of printable ASCII
// (the version text), then anything. A camera restarting after a firmware upload reports the
// version the file carries.
#include <cstdint>
#include <string>
#include <vector>

namespace kstsim {

// True and the version when `bytes` start with a valid header.
bool FirmwareVersionOf(const std::vector<uint8_t>& bytes, std::string& version);
// The manufacturer info text with the old version replaced by the new one (unchanged when the
// old version does not occur in it).
std::string WithFirmwareVersion(const std::string& info, const std::string& oldVersion, const std::string& newVersion);

}  // namespace kstsim
