/*
 * Holds one received image as a plain value: the pixel bytes are moved in at construction, and
 * each getter copies out one stored field and returns KstErrorSuccess.
 */
#include <KstCPP/Frame.h>

namespace KstCPP {

Frame::Frame(std::vector<uint8_t> image, uint32_t width, uint32_t height, uint32_t pixelFormat,
             KstFrameStatusType status)
    : m_image(std::move(image)), m_width(width), m_height(height), m_pixelFormat(pixelFormat), m_status(status) {}

KstErrorType Frame::GetReceiveStatus(KstFrameStatusType& status) const {
    status = m_status;
    return KstErrorSuccess;
}

// The pointer aims into this Frame's own byte vector, so it is usable only while the Frame lives;
// GetBufferSize gives its length.
KstErrorType Frame::GetImage(const uint8_t*& image) const {
    image = m_image.data();
    return KstErrorSuccess;
}

KstErrorType Frame::GetBufferSize(uint32_t& size) const {
    size = static_cast<uint32_t>(m_image.size());
    return KstErrorSuccess;
}

KstErrorType Frame::GetWidth(uint32_t& width) const {
    width = m_width;
    return KstErrorSuccess;
}

KstErrorType Frame::GetHeight(uint32_t& height) const {
    height = m_height;
    return KstErrorSuccess;
}

KstErrorType Frame::GetPixelFormat(uint32_t& pixelFormat) const {
    pixelFormat = m_pixelFormat;
    return KstErrorSuccess;
}

}  // namespace KstCPP
