#pragma once
// One camera as the camera system lists it. The camera itself is a feature container; open it
// (access mode 1 = full) before using its features, memory and streams.

#include <KstCPP/FeatureContainer.h>

#include <string>

namespace KstCPP {

class Camera : public FeatureContainer {
public:
    explicit Camera(KstHandle handle) : FeatureContainer(handle) {}

    virtual KstErrorType Open(KstAccessModeType mode);
    // KstErrorDeviceNotOpen (-5) when not open; an open camera closes even after unplugging.
    virtual KstErrorType Close();

    // Two-call texts (null buffer reports the length without the terminating zero).
    KstErrorType GetID(char* buffer, uint32_t& length, bool extended = false) const;
    KstErrorType GetID(std::string& id, bool extended = false) const;
    KstErrorType GetModel(char* buffer, uint32_t& length) const;
    KstErrorType GetModel(std::string& model) const;
    KstErrorType GetName(char* buffer, uint32_t& length) const;
    KstErrorType GetName(std::string& name) const;
    KstErrorType GetSerialNumber(char* buffer, uint32_t& length) const;
    KstErrorType GetSerialNumber(std::string& serial) const;

    KstErrorType GetInterface(InterfacePtr& iface) const;
    KstErrorType GetTransportLayer(TransportLayerPtr& transportLayer) const;
    // Bit set; bits 1 and 8 mean full access.
    KstErrorType GetPermittedAccess(KstAccessModeType& access) const;
    // 1 GigE Vision, 7 USB3 Vision, ...
    KstErrorType GetInterfaceType(KstTransportLayerType& type) const;

    // Two-call list (null array reports the count), or as a vector.
    KstErrorType GetStreams(StreamPtr* streams, uint32_t& count);
    KstErrorType GetStreams(StreamPtrVector& streams);

    // 0 only when all bytes moved; count tells how many did.
    KstErrorType ReadMemory(uint64_t address, void* buffer, uint32_t size, uint32_t& count) const;
    KstErrorType WriteMemory(uint64_t address, const void* buffer, uint32_t size, uint32_t& count);
    KstErrorType ReadMemory(uint64_t address, std::vector<uint8_t>& buffer, uint32_t& count) const;
    KstErrorType WriteMemory(uint64_t address, const std::vector<uint8_t>& buffer, uint32_t& count);

    // One synthetic image in the camera's current size and pixel format.
    KstErrorType AcquireSingleImage(FramePtr& frame, uint32_t timeoutMs,
                                    FrameAllocationMode mode = FrameAllocation_AnnounceFrame);
};

}  // namespace KstCPP
