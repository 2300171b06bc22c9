/*
 * Forwards each camera-list callback unchanged as a Qt signal.
 */
#include "CameraObserver.h"

void CameraObserver::CameraListChanged(KstCPP::CameraPtr camera, KstCPP::UpdateTriggerType reason)
{
    emit CameraListChangedSignal(camera, reason);
}
