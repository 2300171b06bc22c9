/*
 * Computes a frame's ideal value as the truncated mean of all its pixels. It checks the pointers,
 * format, pixel count and exact buffer length, sums the pixels in 64 bits with the vectorised
 * kernel for the frame's byte width, and divides by the count. The result is written only on
 * success.
 */
#include "KstNUC_CalculateAverage.h"

#include "KstNUC_Common.h"
#include "NucKernels.h"

namespace {
const char* const kComponent = "Average";
}

KstNUCError CalculateFrameAverage(const KstNUCFrame* frame, uint32_t* average)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "CalculateFrameAverage")(
        "frame", static_cast<const void*>(frame))("called");
    if (!frame || !average || !frame->imageData) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateFrameAverage")(
            "frame", static_cast<const void*>(frame))("Error", "KstNUCErrorBadParameter")("failed");
        return KstNUCErrorBadParameter;
    }
    if (!FormatIsSupported(frame->pixelFormat)) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateFrameAverage")(
            "PixelFormat", frame->pixelFormat)("Error", "KstNUCErrorNotSupported")("failed");
        return KstNUCErrorNotSupported;
    }
    // The product is taken in 64 bits; it is 0 when either width or height is 0.
    const uint64_t n = uint64_t{frame->width} * frame->height;
    if (n == 0) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateFrameAverage")("width", frame->width)(
            "height", frame->height)("Error", "KstNUCErrorNoData")("failed");
        return KstNUCErrorNoData;
    }
    uint8_t bytesPerPixel = 0;
    const KstNUCError bppResult = BytesPerPixelUsed(frame->pixelFormat, &bytesPerPixel);
    if (bppResult != KstNUCErrorSuccess)
        return bppResult;
    // The length must match exactly: 100x100 needs 10000 bytes for Mono8 and 20000 for the
    // two-byte formats.
    if (frame->bufferSize != bytesPerPixel * n) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateFrameAverage")("width", frame->width)(
            "height", frame->height)("pixelFormat", frame->pixelFormat)("bufferSize", frame->bufferSize)(
            "Error", "KstNUCErrorWrongSize")("failed");
        return KstNUCErrorWrongSize;
    }
    // An integer sum equals the double-precision one: below 2^48 every partial sum is exact.
    const auto& kernels = NucKernels::kernels();
    const uint64_t total = bytesPerPixel == 2 ? kernels.sum16(static_cast<const uint16_t*>(frame->imageData), n)
                                              : kernels.sum8(static_cast<const uint8_t*>(frame->imageData), n);
    // Integer division truncates: pixels 1, 2, 2, 2 sum to 7, and 7/4 gives 1. The mean cannot
    // exceed 65535, so the cast never loses bits.
    const auto quotient = static_cast<uint32_t>(total / n);
    *average = quotient;
    Log::Message(kComponent, Log::Level::Trace)("Function", "CalculateFrameAverage")(
        "frame", static_cast<const void*>(frame))("Error", "KstNUCErrorSuccess")("average", quotient)("returned");
    return KstNUCErrorSuccess;
}
