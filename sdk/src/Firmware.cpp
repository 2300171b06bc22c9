/*
 * Reads the version text from the header of a simulated firmware file and swaps a version inside a
 * manufacturer info string. Both are plain functions and share no state.
 */
#include "Firmware.h"

#include <cstring>

namespace kstsim {

namespace {

constexpr char kMagic[] = "KSTSIMFW";
constexpr size_t kMagicSize = sizeof(kMagic) - 1;
constexpr size_t kMaxVersion = 32;

}  // namespace

bool FirmwareVersionOf(const std::vector<uint8_t>& bytes, std::string& version) {
    if (bytes.size() < kMagicSize + 1 || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0) return false;
    const size_t n = bytes[kMagicSize];
    if (n == 0 || n > kMaxVersion || bytes.size() < kMagicSize + 1 + n) return false;
    std::string text(bytes.begin() + kMagicSize + 1, bytes.begin() + kMagicSize + 1 + n);
    for (char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    version = text;
    return true;
}

std::string WithFirmwareVersion(const std::string& info, const std::string& oldVersion, const std::string& newVersion) {
    // An empty old version counts as not found; otherwise find would match at position 0 and put
    // the new version in front of the text.
    const size_t at = oldVersion.empty() ? std::string::npos : info.find(oldVersion);
    if (at == std::string::npos) return info;
    return info.substr(0, at) + newVersion + info.substr(at + oldVersion.size());
}

}  // namespace kstsim
