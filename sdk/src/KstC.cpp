// Temporary bodies until the engine lands.
#include <KstC/KstC.h>

extern "C" {
KST_API KstErrorType KstStartup(void) { return KstErrorNotImplemented; }
KST_API KstErrorType KstShutdown(void) { return KstErrorNotImplemented; }
KST_API KstErrorType KstVersionQuery(KstVersionInfo*, uint32_t) { return KstErrorNotImplemented; }
KST_API const char* KstErrorText(KstErrorType) { return "Unknown"; }
KST_API KstErrorType KstTransportLayersList(KstHandle*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstInterfacesList(KstHandle*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCamerasList(KstHandle*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraByID(const char*, KstHandle*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraInfoQuery(const char*, KstCameraInfo*, uint32_t) { return KstErrorNotImplemented; }
KST_API KstErrorType KstRegisterCameraListCallback(KstCameraListCallback, void*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstUnregisterCameraListCallback(KstCameraListCallback, void*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstRegisterInterfaceListCallback(KstInterfaceListCallback, void*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstUnregisterInterfaceListCallback(KstInterfaceListCallback, void*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstTransportLayerGetID(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstTransportLayerGetName(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstTransportLayerGetPath(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstTransportLayerGetType(KstHandle, KstTransportLayerType*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstInterfaceGetID(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstInterfaceGetName(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstInterfaceGetType(KstHandle, KstTransportLayerType*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstInterfaceGetTransportLayer(KstHandle, KstHandle*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraOpen(KstHandle, KstAccessModeType) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraClose(KstHandle) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetID(KstHandle, int, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetModel(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetName(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetSerialNumber(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetInterface(KstHandle, KstHandle*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetTransportLayer(KstHandle, KstHandle*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetPermittedAccess(KstHandle, KstAccessModeType*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetInterfaceType(KstHandle, KstTransportLayerType*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraGetStreams(KstHandle, KstHandle*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraReadMemory(KstHandle, uint64_t, void*, uint32_t, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraWriteMemory(KstHandle, uint64_t, const void*, uint32_t, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstCameraAcquireFrame(KstHandle, uint32_t, void*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, KstFrameStatusType*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeaturesList(KstHandle, KstHandle*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureByName(KstHandle, const char*, KstHandle*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureGetName(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureGetDataType(KstHandle, KstFeatureDataType*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureIsReadable(KstHandle, int*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureIsWritable(KstHandle, int*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureIntGet(KstHandle, int64_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureIntSet(KstHandle, int64_t) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureIntRangeQuery(KstHandle, int64_t*, int64_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureIntIncrementQuery(KstHandle, int64_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureFloatGet(KstHandle, double*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureFloatSet(KstHandle, double) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureFloatRangeQuery(KstHandle, double*, double*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureFloatIncrementQuery(KstHandle, double*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureBoolGet(KstHandle, int*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureBoolSet(KstHandle, int) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureStringGet(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureStringSet(KstHandle, const char*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureStringMaxlengthQuery(KstHandle, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureEnumGet(KstHandle, char*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureEnumSet(KstHandle, const char*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureEnumGetValue(KstHandle, int64_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureEnumSetValue(KstHandle, int64_t) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureEnumEntries(KstHandle, const char**, int64_t*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureEnumIsAvailable(KstHandle, const char*, int*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureEnumValueIsAvailable(KstHandle, int64_t, int*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureRawGet(KstHandle, void*, uint32_t*, uint32_t*) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureRawSet(KstHandle, const void*, uint32_t) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureCommandRun(KstHandle) { return KstErrorNotImplemented; }
KST_API KstErrorType KstFeatureCommandIsDone(KstHandle, int*) { return KstErrorNotImplemented; }
}
