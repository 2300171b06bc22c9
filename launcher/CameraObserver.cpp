#include "CameraObserver.h"

CameraObserver::CameraObserver(QMutex* mutex) : mutex(mutex) {}
void CameraObserver::CameraListChanged(KstCPP::CameraPtr, KstCPP::UpdateTriggerType) {}
