// The per-pixel loops built for one instruction set (compile options set in CMakeLists.txt).
#include "NucKernels.h"

// Built for exactly the features NucKernels.cpp checks before choosing this build: anything
// more could run on a processor that lacks it and compute wrong values. F16C is checked too,
// since clang's -mavx512f turns it on (GCC's does not).
#if !defined(__AVX2__) || !defined(__FMA__) || !defined(__BMI2__) || !defined(__AVX512F__) || \
    !defined(__AVX512BW__) || !defined(__AVX512VL__) || !defined(__AVX512DQ__) || !defined(__AVX512CD__) || \
    defined(__BMI__) || defined(__LZCNT__) || defined(__MOVBE__)
#error "instruction-set features differ from those checked at run time"
#endif

#include "NucKernels.inc"

namespace NucKernels {
extern const Table kTable_avx512;
const Table kTable_avx512 = {"avx512", goRow8, goRow16, accumulate8, accumulate16, sum8, sum16};
}  // namespace NucKernels
