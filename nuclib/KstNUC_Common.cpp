/*
 * Answers pixel-format questions for the rest of the library: whether a format is supported, how
 * many bytes store a pixel, how many bits are significant and the largest pixel value. It also
 * maps result codes to their names for log records. Each query writes trace records on entry and
 * return and an error record on refusal. GetMaxPixelValue builds on BitsPerPixel, and
 * BytesPerPixelUsed first asks FormatIsSupported.
 */
#include "KstNUC_Common.h"

namespace {
const char* const kComponent = "Common";
}

namespace KstNUC {

const char* errorName(KstNUCError error)
{
    switch (error) {
    case KstNUCErrorSuccess: return "KstNUCErrorSuccess";
    case KstNUCErrorBadParameter: return "KstNUCErrorBadParameter";
    case KstNUCErrorInvalidValue: return "KstNUCErrorInvalidValue";
    case KstNUCErrorNotSupported: return "KstNUCErrorNotSupported";
    case KstNUCErrorIO: return "KstNUCErrorIO";
    case KstNUCErrorNoData: return "KstNUCErrorNoData";
    case KstNUCErrorUnexpected: return "KstNUCErrorUnexpected";
    case KstNUCErrorWrongSize: return "KstNUCErrorWrongSize";
    case KstNUCErrorInternalFault: return "KstNUCErrorInternalFault";
    case KstNUCErrorResources: return "KstNUCErrorResources";
    // Unknown codes get the same name as KstNUCErrorUnexpected, so a record cannot tell the two
    // apart.
    default: return "KstNUCErrorUnexpected";
    }
}

}  // namespace KstNUC

bool FormatIsSupported(uint32_t pixelFormat)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "FormatIsSupported")("pixelFormat", pixelFormat)("called");
    // Only the five mono formats are accepted; any other code, including kResetPixelFormat, gives
    // false.
    const bool supported = pixelFormat == KstNUCPixelFormatMono8 || pixelFormat == KstNUCPixelFormatMono10 ||
                           pixelFormat == KstNUCPixelFormatMono12 || pixelFormat == KstNUCPixelFormatMono14 ||
                           pixelFormat == KstNUCPixelFormatMono16;
    Log::Message(kComponent, Log::Level::Trace)("Function", "FormatIsSupported")("pixelFormat", pixelFormat)(
        "Result", supported)("returned");
    return supported;
}

KstNUCError BytesPerPixelUsed(uint32_t pixelFormat, uint8_t* bytes)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "BytesPerPixelUsed")("pixelFormat", pixelFormat)("called");
    const auto notSupported = [&] {
        Log::Message(kComponent, Log::Level::Error)("Function", "BytesPerPixelUsed")("pixelFormat", pixelFormat)(
            "Error", "KstNUCErrorNotSupported")("failed");
        return KstNUCErrorNotSupported;
    };
    if (!FormatIsSupported(pixelFormat))
        return notSupported();
    // The format is checked before the output pointer, so an unsupported format with a null
    // pointer reports KstNUCErrorNotSupported.
    if (!bytes) {
        Log::Message(kComponent, Log::Level::Error)("Function", "BytesPerPixelUsed")("Error", "KstNUCErrorBadParameter")(
            "failed");
        return KstNUCErrorBadParameter;
    }
    uint8_t count = 0;
    // Bits 16 to 23 of the format code are treated as the bit depth. Depths 10 to 16 are each
    // stored in two bytes.
    switch ((pixelFormat >> 16) & 0xFF) {
    case 8: count = 1; break;
    case 10:
    case 12:
    case 14:
    case 16: count = 2; break;
    default: return notSupported();
    }
    *bytes = count;
    Log::Message(kComponent, Log::Level::Trace)("Function", "BytesPerPixelUsed")("pixelFormat", pixelFormat)(
        "Error", "KstNUCErrorSuccess")("bytes", static_cast<int32_t>(count))("returned");
    return KstNUCErrorSuccess;
}

KstNUCError BitsPerPixel(uint32_t pixelFormat, uint8_t* bits)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "BitsPerPixel")("pixelFormat", pixelFormat)("called");
    if (!bits) {
        Log::Message(kComponent, Log::Level::Error)("Function", "BitsPerPixel")("Error", "KstNUCErrorBadParameter")(
            "failed");
        return KstNUCErrorBadParameter;
    }
    uint8_t count = 0;
    // This matches the exact format code rather than its depth field. Unsupported codes leave
    // *bits unchanged.
    switch (pixelFormat) {
    case KstNUCPixelFormatMono8: count = 8; break;
    case KstNUCPixelFormatMono10: count = 10; break;
    case KstNUCPixelFormatMono12: count = 12; break;
    case KstNUCPixelFormatMono14: count = 14; break;
    case KstNUCPixelFormatMono16: count = 16; break;
    default:
        Log::Message(kComponent, Log::Level::Error)("Function", "BitsPerPixel")("pixelFormat", pixelFormat)(
            "Error", "KstNUCErrorNotSupported")("bpp", static_cast<int32_t>(*bits))("failed");
        return KstNUCErrorNotSupported;
    }
    *bits = count;
    Log::Message(kComponent, Log::Level::Trace)("Function", "BitsPerPixel")("pixelFormat", pixelFormat)(
        "Error", "KstNUCErrorSuccess")("bpp", static_cast<int32_t>(count))("returned");
    return KstNUCErrorSuccess;
}

uint16_t GetMaxPixelValue(uint32_t pixelFormat)
{
    Log::Message(kComponent, Log::Level::Trace)("Function", "GetMaxPixelValue")("pixelFormat", pixelFormat)("called");
    uint8_t bits = 0;
    uint16_t result = 0;
    if (BitsPerPixel(pixelFormat, &bits) == KstNUCErrorSuccess && bits != 0)
        result = static_cast<uint16_t>((uint32_t{1} << bits) - 1);
    Log::Message(kComponent, Log::Level::Trace)("Function", "GetMaxPixelValue")("pixelFormat", pixelFormat)(
        "Result", static_cast<int32_t>(result))("returned");
    return result;
}
