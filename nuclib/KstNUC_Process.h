#pragma once
// Two-point gain and offset correction of an image.

#include "include/KstNUC.h"

#include <cstdint>

extern "C" {
KstNUCError CalculateGOCorrection(const KstNUCFrame* avgImage0, uint32_t idealValue0, const KstNUCFrame* avgImage1,
                                  uint32_t idealValue1, const KstNUCFrame* srcImage, KstNUCFrame* dstImage);
}
