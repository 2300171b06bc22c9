// The per-pixel loops built for one instruction set (compile options set in CMakeLists.txt).
#include "NucKernels.h"

#include "NucKernels.inc"

namespace NucKernels {
extern const Table kTable_avx512;
const Table kTable_avx512 = {"avx512", goRow8, goRow16, accumulate8, accumulate16, sum8, sum16};
}  // namespace NucKernels
