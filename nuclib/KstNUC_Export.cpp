/*
 * Writes a non-uniformity-correction file from two averaged images, their ideal values and a
 * metadata handle. ExportNUCBinaryData checks pointers, formats, sizes and the output path, then
 * fills a NucData record with gain, temperature and exposure. It picks the bit width or packed
 * format for the export type, checks the file's 32-bit length limits, and has
 * ExportFerrowBinaryData append the pixels. The builder for the export type turns the record into
 * bytes, and writeFile writes them. The output file is opened only after the content exists, so an
 * earlier refusal creates no file.
 */
#include "KstNUC_Export.h"

#include "FerrowGFormat.h"
#include "GenericFileFormat.h"
#include "KstNUC_Common.h"
#include "KstNUC_MetaData.h"

#include <boost/filesystem/path.hpp>

#include <cstdio>
#include <exception>
#include <map>

namespace {

const char* const kComponent = "Export";

// The pixels of each image go into record.data in ascending order of ideal value, each with its
// ideal value in setPoints. Only two-byte formats are accepted.
bool ExportFerrowBinaryData(const KstNUCFrame* avgImage0, uint32_t idealValue0, const KstNUCFrame* avgImage1,
                            uint32_t idealValue1, CRV::GFF::NucData& record)
{
    const char* const function = "ExportFerrowBinaryData";
    const uint32_t format = avgImage0->pixelFormat;
    uint8_t bits = 0;
    uint8_t bytesPerPixel = 0;
    if (BitsPerPixel(format, &bits) != KstNUCErrorSuccess) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("pixelFormat", format)(
            "Error", "KstNUCErrorInternalFault")("cannot retrieve bits-per-pixel.");
        return false;
    }
    if (BytesPerPixelUsed(format, &bytesPerPixel) != KstNUCErrorSuccess) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("pixelFormat", format)(
            "Error", "KstNUCErrorInternalFault")("cannot retrieve bytes-per-pixel.");
        return false;
    }
    if (bytesPerPixel != 2) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("pixelFormat", format)(
            "Error", "KstNUCErrorNotSupported")("bytesPerPixel", static_cast<int32_t>(bytesPerPixel))(
            "Pixel Format not supported for Ferrow Export.");
        return false;
    }

    record.data.clear();
    // The map orders the images by ideal value. If both values are equal, the second emplace is
    // ignored and only avgImage0 is written. With ideal values 900 and 300, avgImage1 comes first.
    std::map<uint32_t, const KstNUCFrame*> byIdealValue;
    byIdealValue.emplace(idealValue0, avgImage0);
    byIdealValue.emplace(idealValue1, avgImage1);
    for (const auto& [idealValue, frame] : byIdealValue) {
        const uint64_t samples = uint64_t{frame->width} * frame->height;
        // Each image is checked on its own at 2 bytes per sample.
        if (frame->bufferSize != 2 * samples) {
            Log::Message(kComponent, Log::Level::Error)("Function", function)("pixelFormat", frame->pixelFormat)(
                "failed. Unexpected image buffer size.");
            return false;
        }
        const auto* bytes = static_cast<const uint8_t*>(frame->imageData);
        // Only the FerrowPro path sets pixelFormat; when it names a packed format, samples are
        // packed to bits each. Otherwise the raw 16-bit buffer is copied byte for byte.
        if (record.pixelFormat && CRV::GFF::PixelformatIsPacked(*record.pixelFormat))
            CRV::GFF::AppendMonoPacked(static_cast<const uint16_t*>(frame->imageData), samples, bits, record.data);
        else
            record.data.insert(record.data.end(), bytes, bytes + frame->bufferSize);
        record.setPoints.push_back(static_cast<int32_t>(idealValue));
    }
    return true;
}

// Writes the whole content; false when the file cannot be written completely or closed.
bool writeFile(std::FILE* file, const CRV::GFF::Bytes& content)
{
    // fclose runs even after a short write, so the handle is released either way.
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace

KstNUCError ExportNUCBinaryData(KstNUCMetaDataHandle metaDataHandle, KstNUCExportParams params,
                                const KstNUCFrame* avgImage0, uint32_t idealValue0, const KstNUCFrame* avgImage1,
                                uint32_t idealValue1)
{
    const char* const function = "ExportNUCBinaryData";
    // The handle and the images; the entry record adds the parameters.
    const auto withInputs = [&](Log::Message& record) -> Log::Message& {
        return record("Function", function)("metaDataHandle", static_cast<const void*>(metaDataHandle))(
            "avgImage0", static_cast<const void*>(avgImage0))("idealValue0", idealValue0)(
            "avgImage1", static_cast<const void*>(avgImage1))("idealValue1", idealValue1);
    };
    {
        Log::Message entry(kComponent, Log::Level::Trace);
        // exportType is recorded only as whether it is non-zero.
        withInputs(entry)("exportType", params.exportType != 0)("path", params.path)("called");
    }

    if (!metaDataHandle || !avgImage0 || !avgImage1) {
        Log::Message record(kComponent, Log::Level::Error);
        withInputs(record)("Error", "KstNUCErrorBadParameter")("failed: NULL pointer");
        return KstNUCErrorBadParameter;
    }
    const uint32_t format0 = avgImage0->pixelFormat;
    const uint32_t format1 = avgImage1->pixelFormat;
    const auto formatRecord = [&](const char* text) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("avgImage0->pixelFormat", format0)(
            "avgImage1->pixelFormat", format1)("Error", "KstNUCErrorNotSupported")(text);
        return KstNUCErrorNotSupported;
    };
    // The file carries a single pixel format, so both images must share one supported format.
    if (!FormatIsSupported(format0) || !FormatIsSupported(format1) || format0 != format1)
        return formatRecord("failed");
    if (!avgImage0->imageData || !avgImage1->imageData) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)(
            "avgImage0->imageData", static_cast<const void*>(avgImage0->imageData))(
            "avgImage1->imageData", static_cast<const void*>(avgImage1->imageData))("Error", "KstNUCErrorNoData")(
            "failed");
        return KstNUCErrorNoData;
    }
    // The file carries one width and height for both images.
    if (avgImage0->width != avgImage1->width || avgImage0->height != avgImage1->height) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("avgImage0->width", avgImage0->width)(
            "avgImage0->height", avgImage0->height)("avgImage1->width", avgImage1->width)(
            "avgImage1->height", avgImage1->height)("Error", "KstNUCErrorWrongSize")("failed");
        return KstNUCErrorWrongSize;
    }

    // The path must be non-empty and have both a filename and a parent. "nuc.bin" alone has an
    // empty parent_path and is refused, while "out/nuc.bin" passes.
    bool regularPath = params.path && *params.path;
    if (regularPath) {
        const boost::filesystem::path path(params.path);
        regularPath = !path.filename().empty() && !path.parent_path().empty();
    }
    if (!regularPath) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("path", params.path)(
            "Error", "KstNUCErrorBadParameter")("failed. Path is not a regular filename.");
        return KstNUCErrorBadParameter;
    }

    CRV::GFF::NucData record;
    try {
        switch (metaDataHandle->gainType) {
        case KstNUCGainTypeFloat:
            // A float gain is scaled by 10 for FerrowG, so 2.5 becomes 25.0, and stored unscaled
            // for FerrowPro. An enum gain is copied as it is.
            record.gain = params.exportType == KstNUCExportTypeFerrowG ? metaDataHandle->gain * 10.0f
                                                                      : metaDataHandle->gain;
            break;
        case KstNUCGainTypeEnum: record.gain = metaDataHandle->gain; break;
        default:
            Log::Message(kComponent, Log::Level::Error)("Function", function)(
                "gainType", metaDataHandle->gainType != 0)("Error", "KstNUCErrorNotSupported")(
                "failed: gain type not supported.");
            return KstNUCErrorNotSupported;
        }
    } catch (const std::exception& e) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("Error", "KstNUCErrorInternalFault")(
            "Exception", e.what())("failed");
        return KstNUCErrorInternalFault;
    }
    record.height = avgImage0->height;
    record.width = avgImage0->width;
    record.temperature = metaDataHandle->temperatureSetpoint;
    record.exposure = metaDataHandle->exposureTime;

    // Both export types accept only Mono12 and Mono14, so the bits value used in the size check is
    // always 12 or 14.
    const bool mono12 = format0 == KstNUCPixelFormatMono12;
    const bool mono14 = format0 == KstNUCPixelFormatMono14;
    switch (params.exportType) {
    case KstNUCExportTypeFerrowG:
        if (!mono12 && !mono14)
            return formatRecord("failed. FerrowG supports pixel formats 'Mono12' or 'Mono14' only.");
        // The FerrowG header holds width and height in 16 bits each.
        if (avgImage0->width > 0xFFFF || avgImage0->height > 0xFFFF) {
            Log::Message(kComponent, Log::Level::Error)("Function", function)("width", avgImage0->width)(
                "height", avgImage0->height)("Error", "KstNUCErrorWrongSize")(
                "failed. FerrowG images are at most 65535 pixels wide and high.");
            return KstNUCErrorWrongSize;
        }
        // FerrowG keeps 16-bit samples and records only how many bits are significant.
        record.usedBits = mono12 ? 12u : 14u;
        break;
    case KstNUCExportTypeFerrowPro:
        if (!mono12 && !mono14)
            return formatRecord("failed. FerrowPro supports pixel formats 'Mono12' or 'Mono14' only.");
        // Setting a packed format here makes ExportFerrowBinaryData pack the samples.
        record.pixelFormat = mono12 ? CRV::GFF::PixelFormatMono12Packed : CRV::GFF::PixelFormatMono14Packed;
        break;
    default:
        Log::Message(kComponent, Log::Level::Error)("Function", function)("exportType", params.exportType != 0)(
            "Error", "KstNUCErrorNotSupported")("failed");
        return KstNUCErrorNotSupported;
    }

    // Chunk lengths and offsets are 32-bit fields; larger images would wrap them.
    const uint64_t pixels = uint64_t{avgImage0->width} * avgImage0->height;
    const uint64_t bits = mono12 ? 12 : 14;
    // FerrowG needs 2 bytes per pixel plus 12; FerrowPro needs the packed bytes of one image times
    // the number of distinct ideal values. For example, 4096x4096 Mono12 packs to 25165824 bytes,
    // and 50331648 for two images fits.
    const bool fits = params.exportType == KstNUCExportTypeFerrowG
                          ? 2 * pixels + 12 <= UINT32_MAX
                          : (idealValue0 == idealValue1 ? 1 : 2) * ((pixels * bits + 7) / 8) <= UINT32_MAX;
    if (!fits) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("width", avgImage0->width)(
            "height", avgImage0->height)("Error", "KstNUCErrorWrongSize")(
            "failed. Images too large for the file's 32-bit lengths.");
        return KstNUCErrorWrongSize;
    }

    const auto exportFailed = [&] {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("exportType", params.exportType != 0)(
            "Error", "KstNUCErrorInternalFault")("export failed");
        return KstNUCErrorInternalFault;
    };
    if (!ExportFerrowBinaryData(avgImage0, idealValue0, avgImage1, idealValue1, record))
        return exportFailed();
    // An empty result means the builder failed. fco1Value reaches only the FerrowPro builder,
    // which gets a one-element list.
    const CRV::GFF::Bytes content = params.exportType == KstNUCExportTypeFerrowG
                                        ? CRV::FGF::CreateFileNucFerrowG(record)
                                        : CRV::GFF::CreateFileNucFerrowPro({record}, params.fco1Value);
    if (content.empty())
        return exportFailed();

    // Mode "wb" truncates an existing file at this path.
    std::FILE* file = std::fopen(params.path, "wb");
    if (!file) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("Error", "KstNUCErrorIO")(
            "path", params.path)("could not create output file");
        return KstNUCErrorIO;
    }
    // writeFile has already closed the file, whether or not the write succeeded.
    if (!writeFile(file, content)) {
        Log::Message(kComponent, Log::Level::Error)("Function", function)("Error", "KstNUCErrorIO")(
            "path", params.path)("failed to write output file");
        return KstNUCErrorIO;
    }
    Log::Message(kComponent, Log::Level::Trace)("Function", function)("Error", "KstNUCErrorSuccess")("returned");
    return KstNUCErrorSuccess;
}
