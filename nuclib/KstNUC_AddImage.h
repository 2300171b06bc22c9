#pragma once
// The process-wide running average of dark or bright images.

#include "include/KstNUC.h"

#include <cstdint>

extern "C" {
KstNUCError AddImage(uint32_t width, uint32_t height, uint32_t pixelFormat, const void* srcImageData,
                     KstNUCFrame* avgFrame);
}

namespace KstNUC {

// A source buffer whose size the caller did not give.
constexpr uint64_t kUnknownSize = UINT64_MAX;

// AddImage for a source of srcBytes bytes: one too small to hold the image is refused with
// KstNUCErrorWrongSize and its records, like every other refusal.
KstNUCError addImage(uint32_t width, uint32_t height, uint32_t pixelFormat, const void* srcImageData,
                     uint64_t srcBytes, KstNUCFrame* avgFrame);

}  // namespace KstNUC
