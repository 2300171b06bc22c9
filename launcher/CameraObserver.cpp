/*
 * Turns each camera-list notification into updateDeviceList, which carries the camera's extended
 * ID and the update reason.
 */
#include "CameraObserver.h"

#include "KstText.h"

#include <QMutex>

CameraObserver::CameraObserver(QMutex* mutex) : QObject(nullptr), mutex(mutex) {}

void CameraObserver::CameraListChanged(KstCPP::CameraPtr camera, KstCPP::UpdateTriggerType reason)
{
    QMutexLocker lock(mutex);
    QString extendedId;
    // A null camera or a failed ID read emits nothing; the shared mutex serializes this callback
    // with the interface observer.
    if (camera && readKstText([&](char* b, uint32_t& l) { return camera->GetID(b, l, true); }, extendedId) == 0)
        emit updateDeviceList(extendedId, static_cast<uint>(reason));
}
