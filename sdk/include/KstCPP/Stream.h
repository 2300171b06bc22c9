#pragma once
// A camera's data stream; a feature container ("GVSPProtocol", "GVSPAdjustPacketSize", ...).

#include <KstCPP/FeatureContainer.h>

namespace KstCPP {

class Stream : public FeatureContainer {
public:
    explicit Stream(KstHandle handle) : FeatureContainer(handle) {}
};

}  // namespace KstCPP
