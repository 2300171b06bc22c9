/*
 * Gives a KstNUCFrame an aligned pixel buffer and takes it back. FrameInit checks the size and
 * format, allocates the buffer and fills in the record with averageCount at zero. FrameFree
 * releases the buffer with free, which pairs with posix_memalign, and then leaves the record as
 * resetFrame sets it.
 */
#include "KstNUC_Frame.h"

#include "KstNUC_Common.h"

#include <cstdlib>
#include <cstring>

namespace {
const char* const kComponent = "Frame";
// Wider than the 8 bytes callers may rely on, so the pixel loops start on a cache line.
constexpr size_t kAlignment = 64;
}  // namespace

void KstNUC::resetFrame(KstNUCFrame& frame)
{
    frame.pixelFormat = kResetPixelFormat;
    frame.imageData = nullptr;
    frame.bufferSize = 0;
    frame.width = 0;
    frame.height = 0;
    frame.averageCount = 0;
}

KstNUCError FrameInit(uint32_t width, uint32_t height, uint32_t pixelFormat, KstNUCFrame* frame)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "FrameInit")("width", width)("height", height)(
        "pixelForamt", pixelFormat)("frame", static_cast<const void*>(frame))("called");
    if (!frame || height == 0 || width == 0)
        return KstNUCErrorBadParameter;
    // The frame is zeroed before the format is checked, so a format failure still leaves it with
    // no buffer and no size. A null frame or a zero side returns earlier and leaves the frame
    // untouched.
    std::memset(frame, 0, sizeof *frame);

    uint8_t bytesPerPixel = 0;
    const KstNUCError result = BytesPerPixelUsed(pixelFormat, &bytesPerPixel);
    if (result != KstNUCErrorSuccess)
        return result;

    // The record holds a 32-bit size; larger images are refused rather than wrapped.
    if (!KstNUC::frameSizeFits(width, height, bytesPerPixel))
        return KstNUCErrorWrongSize;
    const uint64_t size = uint64_t{bytesPerPixel} * width * height;
    void* buffer = nullptr;
    // The allocation is rounded up to whole 8-byte words while bufferSize keeps the exact size: 3
    // by 3 one-byte pixels give bufferSize 9 with 16 bytes allocated.
    if (posix_memalign(&buffer, kAlignment, (size + 7) / 8 * 8) != 0)
        return KstNUCErrorResources;

    frame->pixelFormat = pixelFormat;
    frame->imageData = buffer;
    frame->bufferSize = static_cast<uint32_t>(size);
    frame->width = width;
    frame->height = height;
    frame->averageCount = 0;
    Log::Message(kComponent, Log::Level::Trace)("Function", "FrameInit")("width", width)("height", height)(
        "pixelForamt", pixelFormat)("frame", static_cast<const void*>(frame))("Error", "KstNUCErrorSuccess")(
        "returned");
    return KstNUCErrorSuccess;
}

void FrameFree(KstNUCFrame* frame)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "FrameFree")("frame", static_cast<const void*>(frame))(
        "called");
    if (!frame)
        return;
    std::free(frame->imageData);
    KstNUC::resetFrame(*frame);
    Log::Message(kComponent, Log::Level::Trace)("Function", "FrameFree")("frame", static_cast<const void*>(frame))(
        "returned");
}
