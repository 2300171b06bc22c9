/*
 * Keeps a running per-pixel mean of a series of images in a caller-owned average frame, using
 * 32-bit sums and an image counter shared by the whole process. Each call checks pointers, format,
 * size and buffer lengths, and restarts the series when the frame's averageCount is 0. It then
 * adds the source pixels, masked to the format's bit depth, into the sums and writes sum divided
 * by counter into the frame. The first 256 images go through a vectorised kernel and later ones
 * through a plain loop. Because the state is global, only one average can be built at a time.
 */
#include "KstNUC_AddImage.h"

#include "KstNUC_Common.h"
#include "NucKernels.h"

#include <vector>

namespace {

const char* const kComponent = "AddImg";

// One sum per pixel of the current average and the number of the image being added. Shared by
// the whole process: one average is built at a time. The first call creates the sums with one
// zero per pixel of its image (safe against concurrent first calls).
std::vector<uint32_t>& sums(uint64_t n)
{
    // As a function-local static it takes the n of the first call only; later sizes reach it only
    // through resetSums.
    static std::vector<uint32_t> instance(n, 0);
    return instance;
}
// This is the number of the image about to be added, starting at 1. As a uint32_t it wraps to 0
// after 2^32-1 increments.
uint32_t imgCounter = 1;

// Replaces the sums by n zeros; leaves them as they were when memory runs out.
void resetSums(std::vector<uint32_t>& current, uint64_t n)
{
    // Reusing enough capacity avoids an allocation. Otherwise a fresh vector is built first and
    // swapped in, so a bad_alloc from its constructor leaves current intact.
    if (current.capacity() >= n) {
        current.assign(n, 0);
    } else {
        std::vector<uint32_t> fresh(n, 0);
        current.swap(fresh);
    }
}

template <typename T>
void accumulateExact(const T* src, uint32_t mask, uint32_t* sum, T* avg, uint64_t n, uint32_t counter)
{
    for (uint64_t i = 0; i < n; ++i) {
        // The mask drops bits above the format's depth: with Mono12's 0xFFF, a value of 0x1234
        // adds 0x234. With counter 3 and a sum of 30, the average becomes 10.
        sum[i] += src[i] & mask;
        avg[i] = static_cast<T>(sum[i] / counter);
    }
}

}  // namespace

KstNUCError KstNUC::addImage(uint32_t width, uint32_t height, uint32_t pixelFormat, const void* srcImageData,
                             uint64_t srcBytes, KstNUCFrame* avgFrame)
{
    const auto withArguments = [&](Log::Message& record) -> Log::Message& {
        return record("Function", "AddImage")("width", width)("height", height)("pixelFormat", pixelFormat)(
            "srcImageData", srcImageData)("avgFrame", static_cast<const void*>(avgFrame));
    };
    {
        Log::Message entry(kComponent, Log::Level::Trace);
        withArguments(entry)("called");
    }
    // The average frame's buffer must already exist; this function writes into it but never
    // allocates it.
    if (!srcImageData || !avgFrame || !avgFrame->imageData) {
        Log::Message(kComponent, Log::Level::Error)("Function", "AddImage")("srcImageData", srcImageData)(
            "avgFrame", static_cast<const void*>(avgFrame))("Error", "KstNUCErrorBadParameter")("failed");
        return KstNUCErrorBadParameter;
    }
    if (!FormatIsSupported(pixelFormat)) {
        Log::Message(kComponent, Log::Level::Error)("Function", "AddImage")("pixelFormat", pixelFormat)(
            "Error", "KstNUCErrorNotSupported")("failed");
        return KstNUCErrorNotSupported;
    }
    if (width == 0 || height == 0) {
        Log::Message(kComponent, Log::Level::Error)("Function", "AddImage")("width", width)("height", height)(
            "Error", "KstNUCErrorNoData")("failed");
        return KstNUCErrorNoData;
    }
    uint8_t bytesPerPixel = 1;
    const KstNUCError bppResult = BytesPerPixelUsed(pixelFormat, &bytesPerPixel);
    if (bppResult != KstNUCErrorSuccess) {
        Log::Message record(kComponent, Log::Level::Error);
        withArguments(record)("ErrorCode", static_cast<int32_t>(bppResult))("failed");
        return bppResult;
    }
    // The product is taken in 64 bits because 65536*65536 would wrap to 0 in 32 bits.
    const uint64_t n = uint64_t{width} * height;
    // Every pixel of the source is read.
    if (srcBytes < bytesPerPixel * n) {
        Log::Message(kComponent, Log::Level::Error)("Function", "AddImage")("width", width)("height", height)(
            "pixelFormat", pixelFormat)("srcImage->bufferSize", static_cast<uint32_t>(srcBytes))(
            "Error", "KstNUCErrorWrongSize")("failed");
        return KstNUCErrorWrongSize;
    }
    // The average frame must be exactly one image long; for example, 640x480 Mono12 needs 614400
    // bytes.
    if (avgFrame->bufferSize != bytesPerPixel * n) {
        Log::Message(kComponent, Log::Level::Error)("Function", "AddImage")("width", width)("height", height)(
            "pixelFormat", pixelFormat)("avgFrame->bufferSize", avgFrame->bufferSize)(
            "Error", "KstNUCErrorWrongSize")("failed");
        return KstNUCErrorWrongSize;
    }
    avgFrame->pixelFormat = pixelFormat;
    avgFrame->width = width;
    avgFrame->height = height;

    std::vector<uint32_t>* sumsOfProcess = nullptr;
    try {
        sumsOfProcess = &sums(n);
        // An averageCount of 0 starts a new series: the sums are zeroed and resized to this
        // image's pixel count, and the counter returns to 1. Any other value continues the sums
        // left by the previous call.
        if (avgFrame->averageCount == 0) {
            resetSums(*sumsOfProcess, n);
            imgCounter = 1;
        }
    } catch (const std::bad_alloc&) {
        return KstNUCErrorResources;
    }
    std::vector<uint32_t>& sum = *sumsOfProcess;
    // Within a series the sums keep the size of its first image, so an image with a different
    // width*height is refused.
    if (sum.size() != n) {
        Log::Message(kComponent, Log::Level::Error)("Function", "AddImage")("width", width)("height", height)(
            "Error", "KstNUCErrorWrongSize")("failed. Cannot add images of different size.");
        return KstNUCErrorWrongSize;
    }

    // The counter is 0 only after it wraps; 1 is used instead so the division never divides by
    // zero.
    const uint32_t counter = imgCounter == 0 ? 1 : imgCounter;
    // Each image adds at most 65535 per pixel, so up to 256 images every sum stays below 2^24
    // and the vectorised loop is exact; beyond that (and after the counter wrapped to 0) the
    // plain division keeps the 32-bit sums.
    const bool fast = imgCounter != 0 && imgCounter <= 256;
    const auto& kernels = NucKernels::kernels();
    if (bytesPerPixel == 2) {
        // This is 2^bits-1, for example 4095 for Mono12. A result of 0 means the depth is unknown,
        // and the full 16-bit mask is used.
        const uint32_t mask = GetMaxPixelValue(pixelFormat);
        const auto* src = static_cast<const uint16_t*>(srcImageData);
        auto* avg = static_cast<uint16_t*>(avgFrame->imageData);
        if (fast)
            kernels.accumulate16(src, mask == 0 ? 0xFFFF : mask, sum.data(), avg, n, counter);
        else
            accumulateExact(src, mask == 0 ? 0xFFFF : mask, sum.data(), avg, n, counter);
    } else {
        const auto* src = static_cast<const uint8_t*>(srcImageData);
        auto* avg = static_cast<uint8_t*>(avgFrame->imageData);
        if (fast)
            kernels.accumulate8(src, sum.data(), avg, n, counter);
        else
            accumulateExact<uint8_t>(src, 0xFF, sum.data(), avg, n, counter);
    }
    // Only the low 8 bits are kept: image 3 stores 3, but image 256 stores 0, so the next call
    // with this frame starts a new series.
    avgFrame->averageCount = static_cast<uint8_t>(imgCounter & 0xFF);
    ++imgCounter;

    Log::Message record(kComponent, Log::Level::Trace);
    withArguments(record)("Error", "KstNUCErrorSuccess")("returned");
    return KstNUCErrorSuccess;
}

KstNUCError AddImage(uint32_t width, uint32_t height, uint32_t pixelFormat, const void* srcImageData,
                     KstNUCFrame* avgFrame)
{
    // kUnknownSize is the largest uint64_t, so the srcBytes check never refuses.
    return KstNUC::addImage(width, height, pixelFormat, srcImageData, KstNUC::kUnknownSize, avgFrame);
}
