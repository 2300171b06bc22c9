#pragma once
// The camera model families the assistants support, in matching order. The discovery panel's
// compatibility filter and the launcher's tables use these names; the simulated cameras that
// ship with the SDK are named after them. Patterns are case-sensitive regular expressions,
// anchored at the start of the model name; some are also anchored at its end.

namespace Rovik {

struct CameraFamily {
    const char* label;
    const char* pattern;
};

inline constexpr CameraFamily kCameraFamilies[] = {
    {"Halvard HX", "^HX-[0-9]{2,3}[MC]$"},
    {"Halvard HXL", "^HXL-[0-9]{3}"},
    {"Halvard HR", "^HR[0-9]{3}-[MC]"},
    {"Halvard HRS", "^HRS-[0-9]{2}"},
    {"Halvard HV", "^HV-[0-9]{2}[MC]$"},
    {"Halvard HVX", "^HVX[0-9]{2}"},
    {"Halvard HT", "^HT-[0-9]{3}[MC]?$"},
    {"Halvard HQ", "^HQ[0-9]{2}-[0-9]{2}"},
    {"Halvard HZ", "^HZ-[0-9]{3}"},
    {"Halvard HP", "^HP[0-9]{3}[MC]$"},
    {"Halvard HM", "^HM-[0-9]{2}"},
};

inline constexpr int kCameraFamilyCount = sizeof(kCameraFamilies) / sizeof(kCameraFamilies[0]);

}  // namespace Rovik
