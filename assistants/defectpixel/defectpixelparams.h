#pragma once

#include <runningmean.h>

#include <QImage>

#include <cstdint>
#include <memory>

// One image set of the defect pixel assistant (its dark or its bright images): the exact
// integer running mean of the 8-bit images added so far, and the defect mask that the local
// mean threshold derives from it.
//
// The integer mean lives in the caller's mean image (8 bits, the images' size); this object
// keeps per pixel the remainder, so that mean * count + remainder is the sum of the images, for
// any number of images.
class DefectPixelParams
{
public:
    DefectPixelParams() = default;
    DefectPixelParams(const DefectPixelParams&) = delete;
    DefectPixelParams& operator=(const DefectPixelParams&) = delete;

    // Adds (mode +1) or removes (mode -1) `image` to or from `mean` (8 bits deep), in place:
    // an 8-bit image counts by its byte values (an indexed one by its indices), an RGB32 image
    // by (blue + green + red) / 3. Removing an image restores the mean exactly as it was before
    // the image was added. False, with nothing changed, for another mode, a null image or one
    // of another depth, differing sizes, or when memory runs out. Removing from an empty set
    // and removing the last image clear the set (the mean image keeps its pixels) and return
    // true.
    bool update(QImage& mean, QImage& image, int mode);

    // Frees the buffers and empties the set; the thresholds stay.
    void clear();

    // Marks in the mask every pixel of `mean` (8 bits) that lies more than the threshold away
    // from its local mean: absThreshold grey levels when `absolute`, else relThresholdPercent
    // percent of the local mean. False for a null mean or when memory runs out.
    bool localThreshold(const QImage& mean, bool absolute);

    uint32_t count() const { return imageCount; }
    // The remainder of pixel i (row-major, no padding); 0 while the set is empty.
    uint32_t remainderAt(size_t i) const { return remainders.remainderAt(i); }
    // 255 (defect) or 0 per pixel, rows of maskWidth() bytes without padding; null until a
    // threshold pass ran.
    const uint8_t* mask() const { return maskBuffer.get(); }
    uint32_t maskWidth() const { return maskW; }
    uint32_t maskHeight() const { return maskH; }
    bool maskAt(uint32_t x, uint32_t y) const
    {
        return maskBuffer && x < maskW && y < maskH && maskBuffer[size_t(y) * maskW + x] != 0;
    }

    uint32_t absThreshold = 16;
    int32_t relThresholdPercent = 12;

private:
    Rovik::RunningMean remainders;
    std::unique_ptr<uint8_t[]> maskBuffer;
    uint32_t maskW = 0;
    uint32_t maskH = 0;
    uint32_t imageCount = 0;
};
