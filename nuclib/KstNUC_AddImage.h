#pragma once
// The process-wide running average of dark or bright images.

#include "include/KstNUC.h"

#include <cstdint>

extern "C" {
KstNUCError AddImage(uint32_t width, uint32_t height, uint32_t pixelFormat, const void* srcImageData,
                     KstNUCFrame* avgFrame);
}
