/* libKstNUC: averaged dark and bright frames, two-point gain and offset correction, PGM
 * images and camera correction files, behind a flat C interface. */
#ifndef KSTNUC_H
#define KSTNUC_H

#include <stdint.h>

#if defined(__GNUC__)
#define KSTNUC_API __attribute__((visibility("default")))
#else
#define KSTNUC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every function but KstNUCFrameFree and KstNUCPrintVersion. */
typedef int32_t KstNUCError;
enum {
    KstNUCErrorSuccess = 0,
    KstNUCErrorBadParameter = 1,
    KstNUCErrorInvalidValue = 2,
    KstNUCErrorNotSupported = 4,
    KstNUCErrorIO = 5,
    KstNUCErrorNoData = 6,
    KstNUCErrorUnexpected = 7,
    KstNUCErrorWrongSize = 8,
    KstNUCErrorInternalFault = 9,
    KstNUCErrorResources = 10
};

/* GenICam PFNC codes of the supported pixel formats. */
enum {
    KstNUCPixelFormatMono8 = 0x01080001,
    KstNUCPixelFormatMono10 = 0x01100003,
    KstNUCPixelFormatMono12 = 0x01100005,
    KstNUCPixelFormatMono14 = 0x01100025,
    KstNUCPixelFormatMono16 = 0x01100007
};

/* One image. 16-bit samples are least significant byte first, rows without gaps.
 * averageCount 0 makes the next image added to this frame start a new average. */
typedef struct KstNUCFrame {
    uint32_t pixelFormat;
    void* imageData;
    uint32_t bufferSize;
    uint32_t width;
    uint32_t height;
    uint8_t averageCount;
} KstNUCFrame;

/* Measurement conditions of a correction file, reached through an opaque handle. */
typedef struct KstNUCMetaData* KstNUCMetaDataHandle;

enum { KstNUCExportTypeFerrowG = 0, KstNUCExportTypeFerrowPro = 1 };

typedef struct KstNUCExportParams {
    int32_t exportType;
    const char* path;
    uint32_t fco1Value; /* low half of the FerrowPro "FCO1" word */
} KstNUCExportParams;

KSTNUC_API KstNUCError KstNUCCreateMetaData(KstNUCMetaDataHandle* metaDataHandle);
KSTNUC_API KstNUCError KstNUCFreeMetaData(KstNUCMetaDataHandle metaDataHandle);
KSTNUC_API KstNUCError KstNUCMetaDataAddFloatGain(KstNUCMetaDataHandle metaDataHandle, float gain);
KSTNUC_API KstNUCError KstNUCMetaDataAddEnumGain(KstNUCMetaDataHandle metaDataHandle, const char* gain);
KSTNUC_API KstNUCError KstNUCMetaDataAddSensorTemp(KstNUCMetaDataHandle metaDataHandle, float temperatureSetpoint);
KSTNUC_API KstNUCError KstNUCMetaDataAddExposureTime(KstNUCMetaDataHandle metaDataHandle, float exposureTime);

KSTNUC_API KstNUCError KstNUCFrameInit(uint32_t width, uint32_t height, uint32_t pixelFormat, KstNUCFrame* frame);
KSTNUC_API void KstNUCFrameFree(KstNUCFrame* frame);

KSTNUC_API KstNUCError KstNUCReadImageFromFile(const char* filePath, uint32_t pixelFormat, KstNUCFrame* frame);
KSTNUC_API KstNUCError KstNUCWriteImageToFile(const char* filePath, const KstNUCFrame* frame);

KSTNUC_API KstNUCError KstNUCAddImage(uint32_t width, uint32_t height, uint32_t pixelFormat,
                                      const void* srcImageData, KstNUCFrame* avgFrame);
KSTNUC_API KstNUCError KstNUCAddFrame(const KstNUCFrame* srcImage, KstNUCFrame* avgFrame);
KSTNUC_API KstNUCError KstNUCGetIdealValue(const KstNUCFrame* frame, uint32_t* idealValue);

KSTNUC_API KstNUCError KstNUCProcess(const KstNUCFrame* avgImage0, uint32_t idealValue0,
                                     const KstNUCFrame* avgImage1, uint32_t idealValue1,
                                     const KstNUCFrame* srcImage, KstNUCFrame* dstImage);
KSTNUC_API KstNUCError KstNUCExport(KstNUCMetaDataHandle metaDataHandle, KstNUCExportParams params,
                                    const KstNUCFrame* avgImage0, uint32_t idealValue0,
                                    const KstNUCFrame* avgImage1, uint32_t idealValue1);

KSTNUC_API void KstNUCPrintVersion(void);

#ifdef __cplusplus
}
#endif

#endif
