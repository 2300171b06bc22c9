/*
 * Reads a transport layer's ID, name, path and type through the flat Kst calls on GetHandle(); the
 * char* forms pass the caller's buffer and length straight through, while the std::string forms
 * let detail::ReadText size the buffer and retry up to four times if the text grows.
 */
#include <KstCPP/TransportLayer.h>

#include "TextCall.h"

namespace KstCPP {

KstErrorType TransportLayer::GetID(char* buffer, uint32_t& length) const {
    return KstTransportLayerGetID(GetHandle(), buffer, &length);
}

KstErrorType TransportLayer::GetName(char* buffer, uint32_t& length) const {
    return KstTransportLayerGetName(GetHandle(), buffer, &length);
}

KstErrorType TransportLayer::GetName(std::string& name) const {
    return detail::ReadText([this](char* b, uint32_t* l) { return KstTransportLayerGetName(GetHandle(), b, l); },
                            name);
}

KstErrorType TransportLayer::GetPath(char* buffer, uint32_t& length) const {
    return KstTransportLayerGetPath(GetHandle(), buffer, &length);
}

KstErrorType TransportLayer::GetPath(std::string& path) const {
    return detail::ReadText([this](char* b, uint32_t* l) { return KstTransportLayerGetPath(GetHandle(), b, l); },
                            path);
}

KstErrorType TransportLayer::GetType(KstTransportLayerType& type) const {
    return KstTransportLayerGetType(GetHandle(), &type);
}

}  // namespace KstCPP
