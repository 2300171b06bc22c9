#pragma once
// A transport interface (network card, USB host controller). Its features include the device
// list: "DeviceUpdateList", "DeviceSelector", "DeviceID", "DeviceVendorName", ...

#include <KstCPP/FeatureContainer.h>

#include <string>

namespace KstCPP {

class Interface : public FeatureContainer {
public:
    explicit Interface(KstHandle handle) : FeatureContainer(handle) {}

    KstErrorType GetID(char* buffer, uint32_t& length) const;
    KstErrorType GetID(std::string& id) const;
    KstErrorType GetName(char* buffer, uint32_t& length) const;
    KstErrorType GetType(KstTransportLayerType& type) const;
    KstErrorType GetTransportLayer(TransportLayerPtr& transportLayer) const;
};

}  // namespace KstCPP
