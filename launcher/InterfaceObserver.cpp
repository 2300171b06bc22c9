/*
 * Turns each interface-list notification into updateInterfaceList, ignoring the interface and the
 * reason, under the mutex shared with the camera observer.
 */
#include "InterfaceObserver.h"

#include <QMutex>

InterfaceObserver::InterfaceObserver(QMutex* mutex) : QObject(nullptr), mutex(mutex) {}

void InterfaceObserver::InterfaceListChanged(KstCPP::InterfacePtr, KstCPP::UpdateTriggerType)
{
    QMutexLocker lock(mutex);
    emit updateInterfaceList();
}
