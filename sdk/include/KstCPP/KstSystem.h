#pragma once
// The process-wide camera system: start-up, camera lists and list observers.

#include <KstCPP/Camera.h>
#include <KstCPP/ICameraListObserver.h>
#include <KstCPP/IInterfaceListObserver.h>
#include <KstCPP/Interface.h>
#include <KstCPP/KstCPPCommon.h>
#include <KstCPP/TransportLayer.h>

#include <mutex>

namespace KstCPP {

class KstSystem {
public:
    static KstSystem& GetInstance();

    KstErrorType Startup();
    // Stops the notification thread, drops every observer reference and returns when no callback
    // can run any more.
    KstErrorType Shutdown();
    KstErrorType QueryVersion(KstVersionInfo& version) const;

    // Two-call list (null array reports the count; a larger array is filled and count is set
    // to the number of cameras), or as a vector.
    KstErrorType GetCameras(CameraPtr* cameras, uint32_t& count);
    KstErrorType GetCameras(CameraPtrVector& cameras);
    KstErrorType GetInterfaces(InterfacePtr* interfaces, uint32_t& count);
    KstErrorType GetInterfaces(InterfacePtrVector& interfaces);
    KstErrorType GetTransportLayers(TransportLayerPtr* layers, uint32_t& count);
    KstErrorType GetTransportLayers(TransportLayerPtrVector& layers);
    // Plain or extended ID (UTF-8).
    KstErrorType GetCameraByID(const char* id, CameraPtr& camera);

    // Callbacks run on the SDK's notification thread. After Unregister returns, no callback
    // reaches the observer any more.
    KstErrorType RegisterCameraListObserver(const ICameraListObserverPtr& observer);
    KstErrorType UnregisterCameraListObserver(const ICameraListObserverPtr& observer);
    KstErrorType RegisterInterfaceListObserver(const IInterfaceListObserverPtr& observer);
    KstErrorType UnregisterInterfaceListObserver(const IInterfaceListObserverPtr& observer);

    // One shared object per SDK handle, so that the same camera compares equal across calls.
    CameraPtr CameraForHandle(KstHandle handle);
    InterfacePtr InterfaceForHandle(KstHandle handle);
    TransportLayerPtr TransportLayerForHandle(KstHandle handle);
    StreamPtr StreamForHandle(KstHandle handle);

    KstSystem(const KstSystem&) = delete;
    KstSystem& operator=(const KstSystem&) = delete;

private:
    KstSystem();
    ~KstSystem();
    struct Private;
    Private* d;
};

}  // namespace KstCPP
