/* KstC: the flat interface of the Kestra camera SDK (simulated cameras).
 *
 * Every call returns a KstErrorType: 0 on success, a negative code on failure. No call throws.
 * All calls are thread-safe. Objects (transport layers, interfaces, cameras, streams, features)
 * are reached through opaque handles that stay valid until the process ends; a handle whose
 * object has gone (for example an unplugged camera) answers with an error code.
 *
 * Texts and lists use the two-call form: pass a null buffer and the call reports the length
 * (texts: without the terminating zero); pass a buffer of at least that many elements (texts:
 * one byte more) and it is filled; a buffer that is too small gives KstErrorMoreData (-9) and
 * the required length.
 */
#ifndef KSTC_KSTC_H
#define KSTC_KSTC_H

#include <stdint.h>

#if defined(KSTC_BUILDING)
#define KST_API __attribute__((visibility("default")))
#else
#define KST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every call. */
typedef int32_t KstErrorType;

enum KstErrorCodes {
    KstErrorSuccess = 0,
    KstErrorInternalFault = -1,   /* unexpected fault in the API or driver */
    KstErrorApiNotStarted = -2,   /* KstStartup was not called */
    KstErrorNotFound = -3,        /* camera, feature or entry not found */
    KstErrorBadHandle = -4,       /* handle is not valid */
    KstErrorDeviceNotOpen = -5,   /* camera is not open */
    KstErrorInvalidAccess = -6,   /* operation not allowed (access mode, protection) */
    KstErrorBadParameter = -7,    /* a parameter is missing or out of range */
    KstErrorStructSize = -8,      /* record size does not match this library */
    KstErrorMoreData = -9,        /* buffer too small */
    KstErrorWrongType = -10,      /* feature has another data type */
    KstErrorInvalidValue = -11,   /* value not valid for the feature */
    KstErrorTimeout = -12,        /* time-out */
    KstErrorOther = -13,          /* transport layer error */
    KstErrorResources = -14,      /* resource not available */
    KstErrorInvalidCall = -15,    /* call not valid in the current state */
    KstErrorNoTL = -16,           /* no transport layer loaded */
    KstErrorNotImplemented = -17, /* not implemented */
    KstErrorNotSupported = -18    /* not supported */
};

/* Permitted and requested access: a bit set. Bits 1 and 8 both give full access. */
typedef uint32_t KstAccessModeType;
enum KstAccessModeValues {
    KstAccessModeNone = 0,
    KstAccessModeFull = 1,
    KstAccessModeRead = 2,
    KstAccessModeConfig = 4,
    KstAccessModeLite = 8
};

/* Transport type of a camera, interface or transport layer. */
typedef uint32_t KstTransportLayerType;
enum KstTransportLayerValues {
    KstTransportLayerTypeUnknown = 0,
    KstTransportLayerTypeGEV = 1, /* GigE Vision */
    KstTransportLayerTypeCL = 2,  /* Camera Link */
    KstTransportLayerTypeIIDC = 3,
    KstTransportLayerTypeUVC = 4,
    KstTransportLayerTypeCXP = 5,  /* CoaXPress */
    KstTransportLayerTypeCLHS = 6, /* Camera Link HS */
    KstTransportLayerTypeU3V = 7,  /* USB3 Vision */
    KstTransportLayerTypeEthernet = 8,
    KstTransportLayerTypePCI = 9
};

/* Data type of a feature. */
typedef uint32_t KstFeatureDataType;
enum KstFeatureDataValues {
    KstFeatureDataUnknown = 0,
    KstFeatureDataInt = 1,
    KstFeatureDataFloat = 2,
    KstFeatureDataEnum = 3,
    KstFeatureDataString = 4,
    KstFeatureDataBool = 5,
    KstFeatureDataCommand = 6,
    KstFeatureDataRaw = 7,
    KstFeatureDataNone = 8
};

/* Reason passed to the list observers. */
typedef uint32_t KstUpdateTriggerType;
enum KstUpdateTriggerValues {
    KstUpdateTriggerPluggedIn = 0,
    KstUpdateTriggerPluggedOut = 1,
    KstUpdateTriggerOpenStateChanged = 3
};

/* Receive status of a frame (0 = complete). */
typedef int32_t KstFrameStatusType;
enum KstFrameStatusValues {
    KstFrameStatusComplete = 0,
    KstFrameStatusIncomplete = -1,
    KstFrameStatusTooSmall = -2,
    KstFrameStatusInvalid = -3
};

/* Opaque handle of an SDK object. */
typedef void* KstHandle;

typedef struct KstVersionInfo {
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
} KstVersionInfo;

/* Camera information record (80 bytes). Its texts and the stream list belong to the library
 * and stay valid while the process runs. */
typedef struct KstCameraInfo {
    const char* cameraIdString;        /* plain ID */
    const char* cameraIdExtended;      /* extended ID: "<transport layer>::<interface>::<plain ID>" */
    const char* cameraName;
    const char* modelName;
    const char* serialString;
    KstHandle transportLayerHandle;
    KstHandle interfaceHandle;
    KstHandle cameraHandle;
    const KstHandle* streamHandles;
    uint32_t streamCount;
    KstAccessModeType permittedAccess;
} KstCameraInfo;

#ifdef __cplusplus
static_assert(sizeof(KstCameraInfo) == 80, "KstCameraInfo must be 80 bytes");
#else
_Static_assert(sizeof(KstCameraInfo) == 80, "KstCameraInfo must be 80 bytes");
#endif

/* Callbacks, called on the SDK's notification thread only, in event order. */
typedef void (*KstCameraListCallback)(KstHandle camera, KstUpdateTriggerType reason, void* userContext);
typedef void (*KstInterfaceListCallback)(KstHandle iface, KstUpdateTriggerType reason, void* userContext);

/* ---- system ---- */
KST_API KstErrorType KstStartup(void);
/* Stops the notification thread, drops every registration and returns only when no callback can
 * run any more. Cameras this process holds open are closed. */
KST_API KstErrorType KstShutdown(void);
KST_API KstErrorType KstVersionQuery(KstVersionInfo* info, uint32_t sizeofInfo);
KST_API const char* KstErrorText(KstErrorType code);

KST_API KstErrorType KstTransportLayersList(KstHandle* list, uint32_t* count);
KST_API KstErrorType KstInterfacesList(KstHandle* list, uint32_t* count);
KST_API KstErrorType KstCamerasList(KstHandle* list, uint32_t* count);
/* By plain or extended ID (UTF-8). An unplugged camera that this process holds open stays
 * findable until it is closed. */
KST_API KstErrorType KstCameraByID(const char* id, KstHandle* camera);
/* Fills the record (sizeofInfo must be at least 80) for a camera given by plain or extended ID. */
KST_API KstErrorType KstCameraInfoQuery(const char* id, KstCameraInfo* info, uint32_t sizeofInfo);

/* A registration is identified by (callback, userContext). After the unregister call returns,
 * the callback is not called any more (unless it is the caller itself, on the notification thread). */
KST_API KstErrorType KstRegisterCameraListCallback(KstCameraListCallback callback, void* userContext);
KST_API KstErrorType KstUnregisterCameraListCallback(KstCameraListCallback callback, void* userContext);
KST_API KstErrorType KstRegisterInterfaceListCallback(KstInterfaceListCallback callback, void* userContext);
KST_API KstErrorType KstUnregisterInterfaceListCallback(KstInterfaceListCallback callback, void* userContext);

/* ---- transport layers and interfaces ---- */
KST_API KstErrorType KstTransportLayerGetID(KstHandle tl, char* buffer, uint32_t* length);
KST_API KstErrorType KstTransportLayerGetName(KstHandle tl, char* buffer, uint32_t* length);
/* Path of the transport layer's ".cti" file. */
KST_API KstErrorType KstTransportLayerGetPath(KstHandle tl, char* buffer, uint32_t* length);
KST_API KstErrorType KstTransportLayerGetType(KstHandle tl, KstTransportLayerType* type);
KST_API KstErrorType KstInterfaceGetID(KstHandle iface, char* buffer, uint32_t* length);
KST_API KstErrorType KstInterfaceGetName(KstHandle iface, char* buffer, uint32_t* length);
KST_API KstErrorType KstInterfaceGetType(KstHandle iface, KstTransportLayerType* type);
KST_API KstErrorType KstInterfaceGetTransportLayer(KstHandle iface, KstHandle* tl);

/* ---- cameras ---- */
KST_API KstErrorType KstCameraOpen(KstHandle camera, KstAccessModeType mode);
/* KstErrorDeviceNotOpen when not open; succeeds for an open camera even after it was unplugged. */
KST_API KstErrorType KstCameraClose(KstHandle camera);
KST_API KstErrorType KstCameraGetID(KstHandle camera, int extended, char* buffer, uint32_t* length);
KST_API KstErrorType KstCameraGetModel(KstHandle camera, char* buffer, uint32_t* length);
KST_API KstErrorType KstCameraGetName(KstHandle camera, char* buffer, uint32_t* length);
KST_API KstErrorType KstCameraGetSerialNumber(KstHandle camera, char* buffer, uint32_t* length);
KST_API KstErrorType KstCameraGetInterface(KstHandle camera, KstHandle* iface);
KST_API KstErrorType KstCameraGetTransportLayer(KstHandle camera, KstHandle* tl);
KST_API KstErrorType KstCameraGetPermittedAccess(KstHandle camera, KstAccessModeType* access);
KST_API KstErrorType KstCameraGetInterfaceType(KstHandle camera, KstTransportLayerType* type);
KST_API KstErrorType KstCameraGetStreams(KstHandle camera, KstHandle* list, uint32_t* count);
/* 0 only when all bytes moved; *moved tells how many did. The camera must be open. */
KST_API KstErrorType KstCameraReadMemory(KstHandle camera, uint64_t address, void* buffer, uint32_t size,
                                         uint32_t* moved);
KST_API KstErrorType KstCameraWriteMemory(KstHandle camera, uint64_t address, const void* buffer,
                                          uint32_t size, uint32_t* moved);
/* Grabs one synthetic frame into a buffer of *size bytes; *size reports the image size. */
KST_API KstErrorType KstCameraAcquireFrame(KstHandle camera, uint32_t timeoutMs, void* buffer, uint32_t* size,
                                           uint32_t* width, uint32_t* height, uint32_t* pixelFormat,
                                           KstFrameStatusType* status);

/* ---- features (cameras, streams, interfaces and transport layers are feature containers) ---- */
KST_API KstErrorType KstFeaturesList(KstHandle container, KstHandle* list, uint32_t* count);
/* KstErrorNotFound when the container has no feature of that name. */
KST_API KstErrorType KstFeatureByName(KstHandle container, const char* name, KstHandle* feature);
KST_API KstErrorType KstFeatureGetName(KstHandle feature, char* buffer, uint32_t* length);
KST_API KstErrorType KstFeatureGetDataType(KstHandle feature, KstFeatureDataType* type);
KST_API KstErrorType KstFeatureIsReadable(KstHandle feature, int* readable);
KST_API KstErrorType KstFeatureIsWritable(KstHandle feature, int* writable);

KST_API KstErrorType KstFeatureIntGet(KstHandle feature, int64_t* value);
KST_API KstErrorType KstFeatureIntSet(KstHandle feature, int64_t value);
KST_API KstErrorType KstFeatureIntRangeQuery(KstHandle feature, int64_t* minimum, int64_t* maximum);
KST_API KstErrorType KstFeatureIntIncrementQuery(KstHandle feature, int64_t* increment);
KST_API KstErrorType KstFeatureFloatGet(KstHandle feature, double* value);
KST_API KstErrorType KstFeatureFloatSet(KstHandle feature, double value);
KST_API KstErrorType KstFeatureFloatRangeQuery(KstHandle feature, double* minimum, double* maximum);
KST_API KstErrorType KstFeatureFloatIncrementQuery(KstHandle feature, double* increment);
KST_API KstErrorType KstFeatureBoolGet(KstHandle feature, int* value);
KST_API KstErrorType KstFeatureBoolSet(KstHandle feature, int value);
/* Strings, and the current entry's name of an enumeration (two-call text). */
KST_API KstErrorType KstFeatureStringGet(KstHandle feature, char* buffer, uint32_t* length);
KST_API KstErrorType KstFeatureStringSet(KstHandle feature, const char* value);
KST_API KstErrorType KstFeatureStringMaxlengthQuery(KstHandle feature, uint32_t* maxLength);
/* Enumerations: by entry name or by entry integer value. */
KST_API KstErrorType KstFeatureEnumGet(KstHandle feature, char* buffer, uint32_t* length);
KST_API KstErrorType KstFeatureEnumSet(KstHandle feature, const char* entryName);
KST_API KstErrorType KstFeatureEnumGetValue(KstHandle feature, int64_t* value);
KST_API KstErrorType KstFeatureEnumSetValue(KstHandle feature, int64_t value);
/* Two-call list of the entry names; the returned pointers stay valid while the process runs. */
KST_API KstErrorType KstFeatureEnumEntries(KstHandle feature, const char** names, int64_t* values, uint32_t* count);
KST_API KstErrorType KstFeatureEnumIsAvailable(KstHandle feature, const char* entryName, int* available);
KST_API KstErrorType KstFeatureEnumValueIsAvailable(KstHandle feature, int64_t value, int* available);
/* Raw bytes: with a null buffer *size reports the value's size; otherwise up to *size bytes are
 * copied, *filled tells how many. */
KST_API KstErrorType KstFeatureRawGet(KstHandle feature, void* buffer, uint32_t* size, uint32_t* filled);
KST_API KstErrorType KstFeatureRawSet(KstHandle feature, const void* buffer, uint32_t size);
KST_API KstErrorType KstFeatureCommandRun(KstHandle feature);
KST_API KstErrorType KstFeatureCommandIsDone(KstHandle feature, int* done);

#ifdef __cplusplus
}
#endif

#endif /* KSTC_KSTC_H */
