#pragma once
// Giving a frame its pixel buffer and taking it back.

#include "include/KstNUC.h"

#include <cstdint>

extern "C" {
KstNUCError FrameInit(uint32_t width, uint32_t height, uint32_t pixelFormat, KstNUCFrame* frame);
void FrameFree(KstNUCFrame* frame);
}

namespace KstNUC {

// Whether a frame of this size can exist: its size field holds 32 bits.
inline bool frameSizeFits(uint32_t width, uint32_t height, uint8_t bytesPerPixel)
{
    return uint64_t{bytesPerPixel} * width * height <= UINT32_MAX;
}

// The state FrameFree leaves a frame in: no buffer, the reset pixel format, no size.
void resetFrame(KstNUCFrame& frame);

}  // namespace KstNUC
