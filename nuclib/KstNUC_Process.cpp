/*
 * Applies a two-point gain and offset correction to srcImage from two averaged reference frames
 * and their ideal values, writing the result into dstImage. CalculateGOCorrection checks pointers,
 * data, formats, shapes, buffer sizes and overlap in that order, each failure with its own error.
 * It then fetches a row kernel from GetGOFunc by pixel width and calls it once per row. dstImage's
 * shape and format fields are overwritten only after every check has passed.
 */
#include "KstNUC_Process.h"

#include "GOTemplates64.h"
#include "KstNUC_Common.h"

#include <string>

namespace {

const char* const kComponent = "Process";

// Pixel counts in 64 bits, so the records show a count that would wrap 32 bits as it is.
uint64_t pixelCount(const KstNUCFrame* frame) { return uint64_t{frame->width} * frame->height; }

// The row loops read each input pixel before writing the output pixel of the same place, and
// are compiled on the promise that no other buffer is written meanwhile: an output exactly on
// an input is fine, one that overlaps it shifted is not.
bool overlapsShifted(const void* output, const void* input, uint64_t bytes)
{
    // Two byte ranges of the same length overlap when each starts before the other ends: with an
    // input at 1000 and 100 bytes, an output at 1050 is refused, while one at 1000 or at 1100 is
    // allowed.
    const auto out = reinterpret_cast<uintptr_t>(output);
    const auto in = reinterpret_cast<uintptr_t>(input);
    return out != in && out < in + bytes && in < out + bytes;
}

}  // namespace

KstNUCError CalculateGOCorrection(const KstNUCFrame* avgImage0, uint32_t idealValue0, const KstNUCFrame* avgImage1,
                                  uint32_t idealValue1, const KstNUCFrame* srcImage, KstNUCFrame* dstImage)
{
    // Appends the call's arguments to a record, so the entry, failure and return records carry the
    // same fields.
    const auto withArguments = [&](Log::Message& record) -> Log::Message& {
        return record("Function", "CalculateGOCorrection")("avgImage0", static_cast<const void*>(avgImage0))(
            "idealValue0", idealValue0)("avgImage1", static_cast<const void*>(avgImage1))("idealValue1", idealValue1)(
            "srcImage", static_cast<const void*>(srcImage))("dstImage", static_cast<const void*>(dstImage));
    };
    {
        Log::Message entry(kComponent, Log::Level::Trace);
        withArguments(entry)("called");
    }
    // A missing dstImage buffer is checked here with the pointers and gives
    // KstNUCErrorBadParameter, while a missing input buffer gives KstNUCErrorNoData below.
    if (!avgImage0 || !avgImage1 || !srcImage || !dstImage || !dstImage->imageData) {
        Log::Message record(kComponent, Log::Level::Error);
        withArguments(record)("Error", "KstNUCErrorBadParameter")("failed");
        return KstNUCErrorBadParameter;
    }
    if (!srcImage->imageData || !avgImage0->imageData || !avgImage1->imageData) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateGOCorrection")(
            "avgImage0->imageData", static_cast<const void*>(avgImage0->imageData))(
            "avgImage1->imageData", static_cast<const void*>(avgImage1->imageData))(
            "srcImage->imageData", static_cast<const void*>(srcImage->imageData))(
            "dstImage->imageData", static_cast<const void*>(dstImage->imageData))("Error", "KstNUCErrorNoData")(
            "failed");
        return KstNUCErrorNoData;
    }
    const uint32_t format = srcImage->pixelFormat;
    // All three formats must be supported and identical, so one pixel width and one maximum serve
    // every frame.
    if (!FormatIsSupported(avgImage0->pixelFormat) || !FormatIsSupported(avgImage1->pixelFormat) ||
        !FormatIsSupported(format) || avgImage0->pixelFormat != format || avgImage1->pixelFormat != format) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateGOCorrection")(
            "avgImage0->pixelFormat", avgImage0->pixelFormat)("avgImage1->pixelFormat", avgImage1->pixelFormat)(
            "srcImage->pixelFormat", format)("Error", "KstNUCErrorNotSupported")("failed");
        return KstNUCErrorNotSupported;
    }
    const uint64_t srcImgSize = pixelCount(srcImage);
    const uint64_t avgImgSize0 = pixelCount(avgImage0);
    const uint64_t avgImgSize1 = pixelCount(avgImage1);
    uint8_t bytesPerPixel = 0;
    BytesPerPixelUsed(format, &bytesPerPixel);
    const uint64_t bytes = bytesPerPixel * srcImgSize;
    // Every frame must hold the pixels its size promises, the inputs as much as the output.
    const bool sameShape = avgImage0->width == srcImage->width && avgImage0->height == srcImage->height &&
                           avgImage1->width == srcImage->width && avgImage1->height == srcImage->height;
    // Input buffers may be larger than needed, but the output must match exactly. A 640 by 480
    // two-byte image gives bytes = 614400, so each input needs at least 614400 bytes and dstImage
    // exactly 614400. dstImage's own width and height are not compared.
    if (srcImgSize == 0 || avgImgSize0 == 0 || avgImgSize1 == 0 || !sameShape || srcImage->bufferSize < bytes ||
        avgImage0->bufferSize < bytes || avgImage1->bufferSize < bytes) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateGOCorrection")(
            "srcImgSize", std::to_string(srcImgSize))("avgImgSize0", std::to_string(avgImgSize0))(
            "avgImgSize1", std::to_string(avgImgSize1))("srcImage->bufferSize", srcImage->bufferSize)(
            "avgImage0->bufferSize", avgImage0->bufferSize)("avgImage1->bufferSize", avgImage1->bufferSize)(
            "Error", "KstNUCErrorWrongSize")("failed");
        return KstNUCErrorWrongSize;
    }
    if (dstImage->bufferSize != bytes) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateGOCorrection")("pixelFormat", format)(
            "dstImage->bufferSize", dstImage->bufferSize)("Error", "KstNUCErrorWrongSize")("failed");
        return KstNUCErrorWrongSize;
    }

    const void* const out = dstImage->imageData;
    if (overlapsShifted(out, srcImage->imageData, bytes) || overlapsShifted(out, avgImage0->imageData, bytes) ||
        overlapsShifted(out, avgImage1->imageData, bytes)) {
        Log::Message record(kComponent, Log::Level::Error);
        withArguments(record)("Error", "KstNUCErrorBadParameter")("failed. Destination overlaps a source in part.");
        return KstNUCErrorBadParameter;
    }

    // The same two-bit code for the pixel width is repeated in four base-4 digits: one byte gives
    // t = 0 and index 0, and two bytes give t = 1 and index 1 + 4 + 16 + 64 = 85.
    const uint64_t t = (bytesPerPixel - 1u) & 3u;
    const uint64_t index = t + 4 * t + 16 * t + 64 * t;
    const GOFunc kernel = GetGOFunc(index);
    if (!kernel) {
        Log::Message(kComponent, Log::Level::Error)("Function", "CalculateGOCorrection")("Error", "KstNUCErrorNotSupported")(
            "failed. Cannot find GO function template.");
        return KstNUCErrorNotSupported;
    }
    {
        Log::Message record(kComponent, Log::Level::Trace);
        withArguments(record)("Index", static_cast<uint32_t>(index))("got GO template");
    }

    // Written only now, so a refused call leaves dstImage's record as the caller passed it.
    dstImage->width = srcImage->width;
    dstImage->height = srcImage->height;
    dstImage->pixelFormat = format;
    dstImage->averageCount = 0;

    // The same plane description fills all four slots of the component record.
    const TCOMP_PLANE plane{bytesPerPixel, 0, GetMaxPixelValue(format)};
    const TCOMP_STRUCT comp{plane, plane, plane, plane};
    const int64_t indices[] = {0, -1, -1, -1};
    const uint64_t low = idealValue0;
    const uint64_t high = idealValue1;
    // Rows are taken as packed back to back, each width pixels long with no padding, which is how
    // FrameInit sizes a buffer.
    const uint64_t rowBytes = uint64_t{bytesPerPixel} * srcImage->width;
    const auto row = [&](const KstNUCFrame* frame, uint64_t y) {
        return static_cast<uint8_t*>(frame->imageData) + y * rowBytes;
    };
    // Each row gets one kernel call with width as the pixel count, and the two ideal values are
    // widened to 64 bits and passed by address.
    for (uint64_t y = 0; y < srcImage->height; ++y)
        kernel(row(srcImage, y), row(avgImage0, y), row(avgImage1, y), row(dstImage, y), nullptr, indices, indices,
               indices, 1, &comp, srcImage->width, &low, &high, 0, false);

    Log::Message record(kComponent, Log::Level::Trace);
    withArguments(record)("Error", "KstNUCErrorSuccess")("returned");
    return KstNUCErrorSuccess;
}
