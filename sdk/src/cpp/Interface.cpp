/*
 * Reads an interface's ID, name and type through the flat Kst calls on GetHandle(), and maps its
 * transport layer to the shared wrapper that KstSystem keeps for each handle.
 */
#include <KstCPP/Interface.h>
#include <KstCPP/KstSystem.h>

#include "TextCall.h"

namespace KstCPP {

KstErrorType Interface::GetID(char* buffer, uint32_t& length) const {
    return KstInterfaceGetID(GetHandle(), buffer, &length);
}

KstErrorType Interface::GetID(std::string& id) const {
    return detail::ReadText([this](char* b, uint32_t* l) { return KstInterfaceGetID(GetHandle(), b, l); }, id);
}

KstErrorType Interface::GetName(char* buffer, uint32_t& length) const {
    return KstInterfaceGetName(GetHandle(), buffer, &length);
}

KstErrorType Interface::GetType(KstTransportLayerType& type) const { return KstInterfaceGetType(GetHandle(), &type); }

KstErrorType Interface::GetTransportLayer(TransportLayerPtr& transportLayer) const {
    KstHandle tl = nullptr;
    KstErrorType err = KstInterfaceGetTransportLayer(GetHandle(), &tl);
    if (err != KstErrorSuccess) return err;
    // Going through the registry returns the same object that GetTransportLayers hands out; a null
    // handle yields a null pointer together with KstErrorSuccess.
    transportLayer = KstSystem::GetInstance().TransportLayerForHandle(tl);
    return KstErrorSuccess;
}

}  // namespace KstCPP
