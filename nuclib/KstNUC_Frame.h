#pragma once
// Giving a frame its pixel buffer and taking it back.

#include "include/KstNUC.h"

#include <cstdint>

extern "C" {
KstNUCError FrameInit(uint32_t width, uint32_t height, uint32_t pixelFormat, KstNUCFrame* frame);
void FrameFree(KstNUCFrame* frame);
}
