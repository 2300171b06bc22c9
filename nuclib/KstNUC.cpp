// The flat interface: each function forwards to its inner function, and none lets an
// exception through.

#include "include/KstNUC.h"

#include "KstNUC_AddImage.h"
#include "KstNUC_CalculateAverage.h"
#include "KstNUC_Common.h"
#include "KstNUC_Export.h"
#include "KstNUC_Frame.h"
#include "KstNUC_MetaData.h"
#include "KstNUC_Process.h"
#include "KstNUC_ReadWriteImage.h"
#include "Logging.h"

#include <cstdio>

using KstNUC::guarded;

namespace {

// Runs once when the library is loaded, before any export can be called.
struct NucLogInitializer {
    // A namespace-scope constant is constructed during static initialisation, before any export
    // can run. The empty catch and noexcept mean a logging setup failure is dropped rather than
    // stopping the library from loading.
    NucLogInitializer() noexcept
    {
        try {
            KstNUC::InitializeLogging();
        } catch (...) {
        }
    }
};
// The object is never used after construction; only its constructor's side effect matters.
const NucLogInitializer nucLogInitializer;

}  // namespace

extern "C" {

KstNUCError KstNUCCreateMetaData(KstNUCMetaDataHandle* metaDataHandle)
{
    // guarded returns the inner function's own code. It turns std::bad_alloc into
    // KstNUCErrorResources and any other exception into KstNUCErrorInternalFault, and every export
    // below follows this pattern.
    return guarded([&] { return CreateMetaData(metaDataHandle); });
}

KstNUCError KstNUCFreeMetaData(KstNUCMetaDataHandle metaDataHandle)
{
    return guarded([&] { return FreeMetaData(metaDataHandle); });
}

KstNUCError KstNUCMetaDataAddFloatGain(KstNUCMetaDataHandle metaDataHandle, float gain)
{
    return guarded([&] { return MetaData_AddFloatGain(metaDataHandle, gain); });
}

KstNUCError KstNUCMetaDataAddEnumGain(KstNUCMetaDataHandle metaDataHandle, const char* gain)
{
    return guarded([&] { return MetaData_AddEnumGain(metaDataHandle, gain); });
}

KstNUCError KstNUCMetaDataAddSensorTemp(KstNUCMetaDataHandle metaDataHandle, float temperatureSetpoint)
{
    return guarded([&] { return MetaData_AddSensorTemp(metaDataHandle, temperatureSetpoint); });
}

KstNUCError KstNUCMetaDataAddExposureTime(KstNUCMetaDataHandle metaDataHandle, float exposureTime)
{
    return guarded([&] { return MetaData_AddExposureTime(metaDataHandle, exposureTime); });
}

KstNUCError KstNUCFrameInit(uint32_t width, uint32_t height, uint32_t pixelFormat, KstNUCFrame* frame)
{
    return guarded([&] { return FrameInit(width, height, pixelFormat, frame); });
}

void KstNUCFrameFree(KstNUCFrame* frame)
{
    // The lambda returns success only so that guarded's return type fits. Its result is discarded,
    // so any exception from FrameFree ends silently here.
    guarded([&] {
        FrameFree(frame);
        return KstNUCErrorSuccess;
    });
}

KstNUCError KstNUCReadImageFromFile(const char* filePath, uint32_t pixelFormat, KstNUCFrame* frame)
{
    return guarded([&] { return ReadImage(filePath, pixelFormat, frame); });
}

KstNUCError KstNUCWriteImageToFile(const char* filePath, const KstNUCFrame* frame)
{
    return guarded([&] { return WriteImage(filePath, frame); });
}

KstNUCError KstNUCAddImage(uint32_t width, uint32_t height, uint32_t pixelFormat, const void* srcImageData,
                           KstNUCFrame* avgFrame)
{
    // AddImage passes kUnknownSize, so the source buffer's length is not checked. The caller must
    // supply width*height pixels.
    return guarded([&] { return AddImage(width, height, pixelFormat, srcImageData, avgFrame); });
}

KstNUCError KstNUCAddFrame(const KstNUCFrame* srcImage, KstNUCFrame* avgFrame)
{
    // Null is checked here because the lambda dereferences srcImage to build the arguments. Unlike
    // KstNUCAddImage, the real bufferSize is passed, so a too-small source is refused with
    // KstNUCErrorWrongSize.
    if (!srcImage || !avgFrame)
        return KstNUCErrorBadParameter;
    return guarded([&] {
        return KstNUC::addImage(srcImage->width, srcImage->height, srcImage->pixelFormat, srcImage->imageData,
                                srcImage->bufferSize, avgFrame);
    });
}

KstNUCError KstNUCGetIdealValue(const KstNUCFrame* frame, uint32_t* idealValue)
{
    if (!frame || !idealValue)
        return KstNUCErrorBadParameter;
    return guarded([&] {
        // The value goes through a local so that *idealValue is left untouched when the average
        // fails.
        uint32_t local = 0;
        const KstNUCError result = CalculateFrameAverage(frame, &local);
        if (result == KstNUCErrorSuccess)
            *idealValue = local;
        return result;
    });
}

KstNUCError KstNUCProcess(const KstNUCFrame* avgImage0, uint32_t idealValue0, const KstNUCFrame* avgImage1,
                          uint32_t idealValue1, const KstNUCFrame* srcImage, KstNUCFrame* dstImage)
{
    return guarded(
        [&] { return CalculateGOCorrection(avgImage0, idealValue0, avgImage1, idealValue1, srcImage, dstImage); });
}

KstNUCError KstNUCExport(KstNUCMetaDataHandle metaDataHandle, KstNUCExportParams params,
                         const KstNUCFrame* avgImage0, uint32_t idealValue0, const KstNUCFrame* avgImage1,
                         uint32_t idealValue1)
{
    // Only the path pointer is copied, not the string it points to, so the caller's string must
    // stay valid for the call.
    const KstNUCExportParams copy{params.exportType, params.path, params.fco1Value};
    return guarded(
        [&] { return ExportNUCBinaryData(metaDataHandle, copy, avgImage0, idealValue0, avgImage1, idealValue1); });
}

void KstNUCPrintVersion(void)
{
    const char* const rule = "/////////////////////////////////////////////////////////////";
    // The empty string printed with %33s pads the version line with 33 spaces before its closing
    // "///". The banner is a rule, the version line, another rule and a blank line.
    std::printf("%s\n/// KstNUC Version: %s%33s///\n%s\n\n", rule, KstNUC::kVersion, "", rule);
    // The banner is flushed so it appears at once even when stdout is buffered, for example when
    // redirected to a file.
    std::fflush(stdout);
}

}  // extern "C"
