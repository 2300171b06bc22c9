#pragma once
// The per-pixel loops of the correction, the running average and the ideal value. Each is
// compiled for several instruction sets; the widest one the processor offers is chosen once.

#include <cstdint>

namespace NucKernels {

// Constants of one correction call that the fast row loop needs. The fast loop is exact
// when samples, targets and the output limit all lie within 16 bits; see Kernels.inc.
struct GoParams {
    uint32_t sampleMask;  // applied to source and both references
    int32_t low;          // target of the first reference
    uint32_t span;        // |high - low|
    int32_t flip;         // 0 for a rising mapping, -1 for a falling one
    float scale;          // span scaled just below itself, so the quotient estimate never overshoots
    int32_t outMax;       // output limit, of the form 2^k - 1
};

// Fills the fields derived from low and high; false when the fast loop cannot be exact.
bool makeGoParams(uint64_t sampleMask, uint64_t low, uint64_t high, uint64_t outMask, uint32_t typeMax,
                  GoParams& params);

struct Table {
    const char* name;
    void (*goRow8)(const uint8_t* src, const uint8_t* ref0, const uint8_t* ref1, uint8_t* out, uint64_t n,
                   const GoParams& params);
    void (*goRow16)(const uint16_t* src, const uint16_t* ref0, const uint16_t* ref1, uint16_t* out, uint64_t n,
                    const GoParams& params);
    // sums[i] += src[i] & mask; avg[i] = sums[i] / counter. Exact for counter <= 256 while
    // every sum stays below 2^24, which a running average of at most 256 images guarantees.
    void (*accumulate8)(const uint8_t* src, uint32_t* sums, uint8_t* avg, uint64_t n, uint32_t counter);
    void (*accumulate16)(const uint16_t* src, uint32_t mask, uint32_t* sums, uint16_t* avg, uint64_t n,
                         uint32_t counter);
    uint64_t (*sum8)(const uint8_t* src, uint64_t n);
    uint64_t (*sum16)(const uint16_t* src, uint64_t n);
};

// The table for this processor.
const Table& kernels();
// Every table this build holds (the tests compare them with each other).
const Table* const* allTables(int& count);

}  // namespace NucKernels
