#pragma once
// A transport layer module (".cti" file) through which cameras are reached.

#include <KstCPP/FeatureContainer.h>

#include <string>

namespace KstCPP {

class TransportLayer : public FeatureContainer {
public:
    explicit TransportLayer(KstHandle handle) : FeatureContainer(handle) {}

    KstErrorType GetID(char* buffer, uint32_t& length) const;
    KstErrorType GetName(char* buffer, uint32_t& length) const;
    KstErrorType GetName(std::string& name) const;
    // Full path of the ".cti" file.
    KstErrorType GetPath(char* buffer, uint32_t& length) const;
    KstErrorType GetPath(std::string& path) const;
    KstErrorType GetType(KstTransportLayerType& type) const;
};

}  // namespace KstCPP
