/*
 * Forwards each interface-list callback unchanged as a Qt signal.
 */
#include "InterfaceObserver.h"

void InterfaceObserver::InterfaceListChanged(KstCPP::InterfacePtr pInterface, KstCPP::UpdateTriggerType reason)
{
    emit InterfaceListChangedSignal(pInterface, reason);
}
