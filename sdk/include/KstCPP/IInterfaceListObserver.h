#pragma once
// Receives interface plug events, on the SDK's notification thread.

#include <KstCPP/KstCPPCommon.h>

namespace KstCPP {

class IInterfaceListObserver {
public:
    virtual void InterfaceListChanged(InterfacePtr iface, UpdateTriggerType reason) = 0;
    virtual ~IInterfaceListObserver() = default;
};

}  // namespace KstCPP
