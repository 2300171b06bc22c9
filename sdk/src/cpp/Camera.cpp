/*
 * Gives the C++ Camera class its methods as thin calls into the C camera functions on the wrapped
 * handle. Text getters come in two forms: a caller's buffer with its length, and a std::string
 * filled through detail::ReadText. Handles returned by the C layer are turned into shared wrapper
 * objects through the KstSystem instance's lookups.
 */
#include <KstCPP/Camera.h>
#include <KstCPP/Frame.h>
#include <KstCPP/KstSystem.h>
#include <KstCPP/Stream.h>

#include "TextCall.h"

namespace KstCPP {

KstErrorType Camera::Open(KstAccessModeType mode) { return KstCameraOpen(GetHandle(), mode); }

KstErrorType Camera::Close() { return KstCameraClose(GetHandle()); }

KstErrorType Camera::GetID(char* buffer, uint32_t& length, bool extended) const {
    // The C call takes the extended flag as 1 or 0 and the length by pointer.
    return KstCameraGetID(GetHandle(), extended ? 1 : 0, buffer, &length);
}

KstErrorType Camera::GetID(std::string& id, bool extended) const {
    // The lambda adapts ReadText's pointer-length form to the reference overload above.
    return detail::ReadText([this, extended](char* b, uint32_t* l) { return GetID(b, *l, extended); }, id);
}

KstErrorType Camera::GetModel(char* buffer, uint32_t& length) const {
    return KstCameraGetModel(GetHandle(), buffer, &length);
}

KstErrorType Camera::GetModel(std::string& model) const {
    return detail::ReadText([this](char* b, uint32_t* l) { return KstCameraGetModel(GetHandle(), b, l); }, model);
}

KstErrorType Camera::GetName(char* buffer, uint32_t& length) const {
    return KstCameraGetName(GetHandle(), buffer, &length);
}

KstErrorType Camera::GetName(std::string& name) const {
    return detail::ReadText([this](char* b, uint32_t* l) { return KstCameraGetName(GetHandle(), b, l); }, name);
}

KstErrorType Camera::GetSerialNumber(char* buffer, uint32_t& length) const {
    return KstCameraGetSerialNumber(GetHandle(), buffer, &length);
}

KstErrorType Camera::GetSerialNumber(std::string& serial) const {
    return detail::ReadText([this](char* b, uint32_t* l) { return KstCameraGetSerialNumber(GetHandle(), b, l); },
                            serial);
}

KstErrorType Camera::GetInterface(InterfacePtr& iface) const {
    KstHandle h = nullptr;
    KstErrorType err = KstCameraGetInterface(GetHandle(), &h);
    // On failure `iface` is left untouched. On success it holds the system's wrapper for the
    // returned handle.
    if (err != KstErrorSuccess) return err;
    iface = KstSystem::GetInstance().InterfaceForHandle(h);
    return KstErrorSuccess;
}

KstErrorType Camera::GetTransportLayer(TransportLayerPtr& transportLayer) const {
    KstHandle h = nullptr;
    KstErrorType err = KstCameraGetTransportLayer(GetHandle(), &h);
    // As with the interface, the output changes only on success.
    if (err != KstErrorSuccess) return err;
    transportLayer = KstSystem::GetInstance().TransportLayerForHandle(h);
    return KstErrorSuccess;
}

KstErrorType Camera::GetPermittedAccess(KstAccessModeType& access) const {
    return KstCameraGetPermittedAccess(GetHandle(), &access);
}

KstErrorType Camera::GetInterfaceType(KstTransportLayerType& type) const {
    return KstCameraGetInterfaceType(GetHandle(), &type);
}

KstErrorType Camera::GetStreams(StreamPtr* streams, uint32_t& count) {
    // Fills the caller's array through FillObjects, turning each handle into the system's stream
    // wrapper.
    return detail::FillObjects([this](KstHandle* l, uint32_t* c) { return KstCameraGetStreams(GetHandle(), l, c); },
                               streams, count, [](KstHandle h) { return KstSystem::GetInstance().StreamForHandle(h); });
}

KstErrorType Camera::GetStreams(StreamPtrVector& streams) {
    std::vector<KstHandle> handles;
    KstErrorType err = detail::ReadHandles(
        [this](KstHandle* l, uint32_t* c) { return KstCameraGetStreams(GetHandle(), l, c); }, handles);
    if (err != KstErrorSuccess) return err;
    // Wrappers are gathered in a local vector and swapped in only once all are built, so a failed
    // call leaves `streams` as it was.
    StreamPtrVector result;
    for (KstHandle h : handles) result.push_back(KstSystem::GetInstance().StreamForHandle(h));
    streams.swap(result);
    return KstErrorSuccess;
}

KstErrorType Camera::ReadMemory(uint64_t address, void* buffer, uint32_t size, uint32_t& count) const {
    return KstCameraReadMemory(GetHandle(), address, buffer, size, &count);
}

KstErrorType Camera::WriteMemory(uint64_t address, const void* buffer, uint32_t size, uint32_t& count) {
    return KstCameraWriteMemory(GetHandle(), address, buffer, size, &count);
}

KstErrorType Camera::ReadMemory(uint64_t address, std::vector<uint8_t>& buffer, uint32_t& count) const {
    // The vector's current size is the number of bytes asked for, so it must be sized beforehand;
    // an empty vector asks for none.
    return KstCameraReadMemory(GetHandle(), address, buffer.data(), static_cast<uint32_t>(buffer.size()), &count);
}

KstErrorType Camera::WriteMemory(uint64_t address, const std::vector<uint8_t>& buffer, uint32_t& count) {
    return KstCameraWriteMemory(GetHandle(), address, buffer.data(), static_cast<uint32_t>(buffer.size()), &count);
}

KstErrorType Camera::AcquireSingleImage(FramePtr& frame, uint32_t timeoutMs, FrameAllocationMode) {
    uint32_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    KstFrameStatusType status = KstFrameStatusInvalid;
    // The first call passes no buffer, and the `size` it reports sizes the image buffer that the
    // second call fills.
    KstErrorType err = KstCameraAcquireFrame(GetHandle(), timeoutMs, nullptr, &size, &width, &height, &format, &status);
    if (err != KstErrorSuccess) return err;
    std::vector<uint8_t> image(size);
    err = KstCameraAcquireFrame(GetHandle(), timeoutMs, image.data(), &size, &width, &height, &format, &status);
    if (err != KstErrorSuccess) return err;
    // The frame takes the image by move. The allocation mode argument is not used, and on any
    // failure `frame` is left unchanged.
    frame = std::make_shared<Frame>(std::move(image), width, height, format, status);
    return KstErrorSuccess;
}

}  // namespace KstCPP
