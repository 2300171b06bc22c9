#pragma once
// The two-point gain/offset kernel family: one template GO instantiated per combination of
// sample types, collected in the table g_pfGO.

#include <array>
#include <cstdint>

// Layout of one plane: pointer advance per pixel in bytes, shift after masking (positive
// right, negative left) and mask (for the output plane: the largest value written).
struct TCOMP_PLANE {
    int64_t stride;
    int64_t shift;
    uint64_t mask;
};

struct TCOMP_STRUCT {
    TCOMP_PLANE src;
    TCOMP_PLANE ref0;
    TCOMP_PLANE ref1;
    TCOMP_PLANE out;
};

using GOFunc = void (*)(const void* src, const void* ref0, const void* ref1, void* out, void* accumulator,
                        const int64_t* srcIndex, const int64_t* ref0Index, const int64_t* ref1Index,
                        uint64_t channels, const TCOMP_STRUCT* comp, uint64_t pixels, const uint64_t* low,
                        const uint64_t* high, uint64_t guardFactor, bool guard);

constexpr uint64_t kGOTableSize = 192;
extern const std::array<GOFunc, kGOTableSize> g_pfGO;

// Slot = source code + 4 * first reference code + 16 * second reference code + 64 * output
// kind, where a type code is 0 for 8-bit, 1 for 16-bit and 2 for 64-bit samples.
extern "C" GOFunc GetGOFunc(uint64_t index);
