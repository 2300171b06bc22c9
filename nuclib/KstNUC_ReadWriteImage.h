#pragma once
// Frames to and from PGM (P5) files.

#include "include/KstNUC.h"

#include <cstdint>

extern "C" {
KstNUCError ReadImage(const char* filePath, uint32_t pixelFormat, KstNUCFrame* frame);
KstNUCError WriteImage(const char* filePath, const KstNUCFrame* frame);
}

namespace KstNUC {
// The result code for a PGM result.
KstNUCError pgmResultToError(int32_t pgmResult);
}
