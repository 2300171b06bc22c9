#include "NucKernels.h"

#include <cmath>
#if KSTNUC_X86
#include <cpuid.h>
#endif

namespace NucKernels {

extern const Table kTable_baseline;
#if KSTNUC_X86
extern const Table kTable_avx2;
extern const Table kTable_avx512;
#endif

namespace {

#if KSTNUC_X86
// Exactly the features the builds are compiled for (nuclib/CMakeLists.txt).
bool hasAvx2()
{
    __builtin_cpu_init();
    // -mavx2 also enables the SSE levels up to 4.2 and POPCNT.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("avx") && __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("popcnt");
}

// Clang's -mavx512f also enables F16C; not every compiler's __builtin_cpu_supports knows it.
bool hasF16c()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_F16C) != 0;
}

bool hasAvx512()
{
    return hasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512cd") && hasF16c();
}
#endif

struct Available {
    const Table* tables[3];
    int count = 0;
    Available()
    {
        tables[count++] = &kTable_baseline;
#if KSTNUC_X86
        if (hasAvx2())
            tables[count++] = &kTable_avx2;
        if (hasAvx512())
            tables[count++] = &kTable_avx512;
#endif
    }
};

const Available& available()
{
    static const Available instance;
    return instance;
}

}  // namespace

bool makeGoParams(uint64_t sampleMask, uint64_t low, uint64_t high, uint64_t outMask, uint32_t typeMax,
                  GoParams& params)
{
    // The remainder check and the clamping argument need 16-bit targets and an output limit
    // of the form 2^k - 1 that the output type holds.
    if (low > 0xFFFF || high > 0xFFFF || outMask > typeMax || (outMask & (outMask + 1)) != 0)
        return false;
    params.sampleMask = static_cast<uint32_t>(sampleMask & typeMax);
    params.low = static_cast<int32_t>(low);
    params.flip = high < low ? -1 : 0;
    params.span = static_cast<uint32_t>(high < low ? low - high : high - low);
    const double exact = static_cast<double>(params.span) * (1.0 - std::ldexp(1.0, -21));  // exact in double
    float scale = static_cast<float>(exact);
    if (static_cast<double>(scale) > exact)
        scale = std::nextafter(scale, 0.0f);
    params.scale = scale;
    params.outMax = static_cast<int32_t>(outMask);
    return true;
}

const Table& kernels() { return *available().tables[available().count - 1]; }

const Table* const* allTables(int& count)
{
    count = available().count;
    return available().tables;
}

}  // namespace NucKernels
