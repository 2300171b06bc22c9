#pragma once
// The ideal value of a frame: the mean over all its pixels.

#include "include/KstNUC.h"

#include <cstdint>

extern "C" {
KstNUCError CalculateFrameAverage(const KstNUCFrame* frame, uint32_t* average);
}
