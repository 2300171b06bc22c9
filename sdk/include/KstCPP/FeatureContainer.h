#pragma once
// Base of every object that carries features: Camera, Stream, Interface, TransportLayer.

#include <KstCPP/Feature.h>
#include <KstCPP/KstCPPCommon.h>

namespace KstCPP {

class FeatureContainer {
public:
    explicit FeatureContainer(KstHandle handle) : m_handle(handle) {}
    virtual ~FeatureContainer() = default;
    FeatureContainer(const FeatureContainer&) = delete;
    FeatureContainer& operator=(const FeatureContainer&) = delete;

    // KstErrorNotFound (-3) when the container has no such feature.
    KstErrorType GetFeatureByName(const char* name, FeaturePtr& feature);
    KstErrorType GetFeatures(FeaturePtrVector& features);

    KstHandle GetHandle() const { return m_handle; }

private:
    KstHandle m_handle;
};

}  // namespace KstCPP
