/*
 * Holds one acquired image by value: its pixel bytes together with width, height, pixel format and
 * receive status. Each getter returns a KstErrorType and passes its value out through a reference.
 * A default-constructed frame has no bytes, zero sizes and status KstFrameStatusInvalid.
 */
#pragma once
// One acquired image.

#include <KstCPP/KstCPPCommon.h>

namespace KstCPP {

class Frame {
public:
    Frame() = default;
    Frame(std::vector<uint8_t> image, uint32_t width, uint32_t height, uint32_t pixelFormat,
          KstFrameStatusType status);

    KstErrorType GetReceiveStatus(KstFrameStatusType& status) const;
    KstErrorType GetImage(const uint8_t*& image) const;
    KstErrorType GetBufferSize(uint32_t& size) const;
    KstErrorType GetWidth(uint32_t& width) const;
    KstErrorType GetHeight(uint32_t& height) const;
    KstErrorType GetPixelFormat(uint32_t& pixelFormat) const;

private:
    std::vector<uint8_t> m_image;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_pixelFormat = 0;
    KstFrameStatusType m_status = KstFrameStatusInvalid;
};

}  // namespace KstCPP
