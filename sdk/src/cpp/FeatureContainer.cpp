/*
 * Looks up features of the object behind m_handle, by name or as a complete list, and wraps each
 * flat handle in a newly made Feature, so two lookups of the same feature yield separate wrapper
 * objects.
 */
#include <KstCPP/FeatureContainer.h>

#include "TextCall.h"

namespace KstCPP {

KstErrorType FeatureContainer::GetFeatureByName(const char* name, FeaturePtr& feature) {
    if (name == nullptr) return KstErrorBadParameter;
    KstHandle handle = nullptr;
    KstErrorType err = KstFeatureByName(m_handle, name, &handle);
    if (err != KstErrorSuccess) return err;
    feature = std::make_shared<Feature>(handle);
    return KstErrorSuccess;
}

// ReadHandles repeats the count-then-fill pair when the list grows between them; features is
// replaced only on success.
KstErrorType FeatureContainer::GetFeatures(FeaturePtrVector& features) {
    std::vector<KstHandle> handles;
    KstErrorType err =
        detail::ReadHandles([this](KstHandle* l, uint32_t* c) { return KstFeaturesList(m_handle, l, c); }, handles);
    if (err != KstErrorSuccess) return err;
    FeaturePtrVector result;
    result.reserve(handles.size());
    for (KstHandle h : handles) result.push_back(std::make_shared<Feature>(h));
    features.swap(result);
    return KstErrorSuccess;
}

}  // namespace KstCPP
