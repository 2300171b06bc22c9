#pragma once
// Receives camera plug events and open-state changes, on the SDK's notification thread.

#include <KstCPP/KstCPPCommon.h>

namespace KstCPP {

class ICameraListObserver {
public:
    // reason: 0 plugged in, 1 plugged out, 3 open state changed.
    virtual void CameraListChanged(CameraPtr camera, UpdateTriggerType reason) = 0;
    virtual ~ICameraListObserver() = default;
};

}  // namespace KstCPP
