/*
 * Moves frames to and from PGM files through the PGM_utils functions and maps their results to
 * KstNUCError codes with pgmResultToError. WriteImage checks the frame, derives the PGM maximum
 * from its pixel format and writes its buffer as it is. ReadImage reads the header first and
 * refuses any maximum other than the format's. It allocates the frame with FrameInit only once the
 * samples are known to be present, then reads them into the buffer and frees the frame again if
 * that read fails.
 */
#include "KstNUC_ReadWriteImage.h"

#include "KstNUC_Common.h"
#include "KstNUC_Frame.h"
#include "PGM_utils.h"

#include <string>

namespace {
const char* const kComponent = "RW_Image";
}

namespace KstNUC {

KstNUCError pgmResultToError(int32_t pgmResult)
{
    static const KstNUCError table[] = {
        KstNUCErrorResources,    // -13
        KstNUCErrorIO,           // -12
        KstNUCErrorIO,           // -11
        KstNUCErrorNotSupported, // -10
        KstNUCErrorIO,           // -9
        KstNUCErrorIO,           // -8
        KstNUCErrorIO,           // -7
        KstNUCErrorIO,           // -6
        KstNUCErrorInvalidValue, // -5
        KstNUCErrorInvalidValue, // -4
        KstNUCErrorInvalidValue, // -3
        KstNUCErrorBadParameter, // -2
        KstNUCErrorBadParameter, // -1
        KstNUCErrorSuccess,      // 0
    };
    // Codes -13 to 0 land on table entries 0 to 13, so -12 gives index 1 and KstNUCErrorIO, while
    // anything outside, such as 1 or -14, gives KstNUCErrorUnexpected. The sum is taken in 64 bits
    // so that no int32_t value can overflow it.
    const int64_t index = int64_t{pgmResult} + 13;
    if (index < 0 || index >= static_cast<int64_t>(sizeof table / sizeof table[0]))
        return KstNUCErrorUnexpected;
    return table[index];
}

}  // namespace KstNUC

KstNUCError WriteImage(const char* filePath, const KstNUCFrame* frame)
{
    const auto fail = [&](const char* text) {
        Log::Message(kComponent, Log::Level::Error)("Function", "WriteImage")("filePath", filePath)(
            "frame", static_cast<const void*>(frame))(text);
    };
    Log::Message(kComponent, Log::Level::Trace)("Function", "WriteImage")("filePath", filePath)(
        "frame", static_cast<const void*>(frame))("called");
    if (!filePath) {
        fail("filePath is null");
        return KstNUCErrorBadParameter;
    }
    if (!frame) {
        fail("frame is null");
        return KstNUCErrorBadParameter;
    }
    if (!frame->imageData) {
        fail("frame->imageData is null");
        return KstNUCErrorBadParameter;
    }
    if (frame->width == 0 || frame->height == 0) {
        Log::Message(kComponent, Log::Level::Error)("Function", "WriteImage")("filePath", filePath)(
            "frame", static_cast<const void*>(frame))("frame->width", frame->width)("frame->height", frame->height)(
            "invalid frame dimensions");
        return KstNUCErrorBadParameter;
    }
    if (!FormatIsSupported(frame->pixelFormat)) {
        Log::Message(kComponent, Log::Level::Error)("Function", "WriteImage")("filePath", filePath)(
            "frame", static_cast<const void*>(frame))("frame->pixelFormat", frame->pixelFormat)(
            "unsupported pixel format");
        return KstNUCErrorNotSupported;
    }
    // A maximum of zero is refused as an invalid value, even after FormatIsSupported has accepted
    // the format.
    const uint16_t maxValue = GetMaxPixelValue(frame->pixelFormat);
    if (maxValue == 0) {
        fail("failed to determine max pixel value");
        return KstNUCErrorInvalidValue;
    }
    const PgmHeader header{frame->width, frame->height, maxValue};
    // WritePGM refuses a bufferSize other than width times height times the sample size, which is
    // two bytes once the maximum exceeds 255. The trace record below is written whether or not the
    // write succeeded.
    const int32_t pgmResult = WritePGM(filePath, &header, frame->imageData, frame->bufferSize);
    Log::Message(kComponent, Log::Level::Trace)("Function", "WriteImage")("filePath", filePath)(
        "frame", static_cast<const void*>(frame))("returned");
    return KstNUC::pgmResultToError(pgmResult);
}

KstNUCError ReadImage(const char* filePath, uint32_t pixelFormat, KstNUCFrame* frame)
{
    const auto fail = [&](const char* text) {
        Log::Message(kComponent, Log::Level::Error)("Function", "ReadImage")("filePath", filePath)(
            "pixelFormat", pixelFormat)("frame", static_cast<const void*>(frame))(text);
    };
    const auto failPgm = [&](const char* text, int32_t pgmResult) {
        Log::Message(kComponent, Log::Level::Error)("Function", "ReadImage")("filePath", filePath)(
            "pixelFormat", pixelFormat)("frame", static_cast<const void*>(frame))("pgmResult", pgmResult)(text);
        return KstNUC::pgmResultToError(pgmResult);
    };
    Log::Message(kComponent, Log::Level::Trace)("Function", "ReadImage")("filePath", filePath)(
        "pixelFormat", pixelFormat)("frame", static_cast<const void*>(frame))("called");
    if (!filePath) {
        fail("filePath is null");
        return KstNUCErrorBadParameter;
    }
    if (!frame) {
        fail("frame is null");
        return KstNUCErrorBadParameter;
    }
    if (!FormatIsSupported(pixelFormat)) {
        fail("unsupported pixel format");
        return KstNUCErrorNotSupported;
    }
    PgmHeader header{0, 0, 0};
    const int32_t headerResult = ReadPGMHeader(filePath, &header);
    // A truncated file passes here so its header fields can still be checked; every other PGM
    // failure is returned before the frame is touched.
    if (headerResult != PgmSuccess && headerResult != PgmDataTruncated)
        return failPgm("Failed to read PGM Header", headerResult);
    const uint16_t formatMax = GetMaxPixelValue(pixelFormat);
    // The file's maximum must equal the format's exactly: a file with maximum 255, read as a
    // format whose maximum is 4095, is refused.
    if (header.maxValue != formatMax) {
        fail(("PGM maxValue (" + std::to_string(header.maxValue) + ") doesn't match pixel format maxValue (" +
              std::to_string(formatMax) + ")")
                 .c_str());
        return KstNUCErrorInvalidValue;
    }
    // Refused before a buffer is allocated for samples that are not there; the frame ends reset,
    // as after a failed read of the samples. A size no frame can have is FrameInit's to refuse.
    const uint8_t bytesPerPixel = formatMax > 255 ? 2 : 1;
    // When the announced size would not fit a frame, a truncated file falls through so that
    // FrameInit returns KstNUCErrorWrongSize instead of the truncation code.
    if (headerResult == PgmDataTruncated && KstNUC::frameSizeFits(header.width, header.height, bytesPerPixel)) {
        const KstNUCError error = failPgm("failed to read PGM data", headerResult);
        KstNUC::resetFrame(*frame);
        return error;
    }
    const KstNUCError initResult = FrameInit(header.width, header.height, pixelFormat, frame);
    if (initResult != KstNUCErrorSuccess) {
        fail("failed to initialize frame");
        return initResult;
    }
    // ReadPGMData reopens the file, reads the header again and reads exactly bufferSize bytes
    // after it. It then swaps the bytes of two-byte samples, which the file holds most significant
    // first.
    const int32_t dataResult = ReadPGMData(filePath, frame->imageData, frame->bufferSize);
    if (dataResult != PgmSuccess) {
        const KstNUCError error = failPgm("failed to read PGM data", dataResult);
        // Frees the buffer and resets the record, so a failed read leaves the frame in the same
        // state as a truncated file.
        FrameFree(frame);
        return error;
    }
    Log::Message(kComponent, Log::Level::Trace)("Function", "ReadImage")("filePath", filePath)(
        "pixelFormat", pixelFormat)("frame", static_cast<const void*>(frame))("returned");
    return KstNUCErrorSuccess;
}
