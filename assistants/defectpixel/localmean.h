#pragma once

#include <QImage>

#include <cstdint>
#include <memory>

// The local mean of an 8-bit image, one row after the other: a box of 20 pixels per pass
// (9 before the pixel, the pixel, 10 after), clipped at the image border and divided by the
// number of pixels inside it; first along each row, then down each column of the row results,
// each pass truncated to 8 bits. Both passes are running sums (the box moves on by adding what
// enters and taking off what leaves), so the cost per pixel does not grow with the box.
class LocalMean
{
public:
    static constexpr uint32_t kBefore = 9;
    static constexpr uint32_t kAfter = 10;
    static constexpr uint32_t kBox = kBefore + 1 + kAfter;

    // `image` must be an 8-bit image (Grayscale8 or Indexed8, read as its byte values) and stay
    // unchanged while the rows are taken. False for a null image, one of another depth, or when
    // the working rows cannot be allocated.
    bool start(const QImage& image);

    // The local mean of the next row (0, 1, ...), width() bytes, valid until the next call;
    // null once every row was given.
    const uint8_t* nextRow();

    uint32_t width() const { return w; }
    uint32_t height() const { return h; }

private:
    void rowPass(uint32_t y, uint8_t* out);
    const uint8_t* ringRow(uint32_t y) const { return ring.get() + size_t(y % kRingRows) * w; }
    uint8_t* ringRow(uint32_t y) { return ring.get() + size_t(y % kRingRows) * w; }

    // Row results from the leaving row (y - 9) to the entering one (y + 11).
    static constexpr uint32_t kRingRows = 32;

    QImage source;
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t nextY = 0;
    std::unique_ptr<uint16_t[]> fours;   // sums of four pixels along one row
    std::unique_ptr<uint16_t[]> eights;  // sums of eight pixels along one row
    std::unique_ptr<uint16_t[]> boxes;   // box sums along one row
    std::unique_ptr<uint8_t[]> ring;     // row-pass results
    std::unique_ptr<uint16_t[]> columns; // column sums of the row results over the box
    std::unique_ptr<uint8_t[]> result;   // the local mean row handed out
    std::unique_ptr<uint8_t[]> zeros;    // stands in for the rows beyond the image
};
