#include "InterfaceObserver.h"

InterfaceObserver::InterfaceObserver(QMutex* mutex) : mutex(mutex) {}
void InterfaceObserver::InterfaceListChanged(KstCPP::InterfacePtr, KstCPP::UpdateTriggerType) {}
