#pragma once

#include <runningmean.h>

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

// One image set of the NUC assistant (the dark or the bright images): an exact integer running
// mean of the images added so far and the map derived from it (offset values for the dark set,
// gain factors for the bright set).
//
// The integer part of the mean lives in the caller's mean image; the set keeps, per pixel, the
// remainder (sum of the set == mean image value * imageCount + remainder) and the mean as a
// fraction (sum / imageCount), both brought up to date by every update. A map is made when it is
// asked for and stays as made until the next one or `clear`.
class NUShadingParams
{
public:
    NUShadingParams() = default;
    NUShadingParams(const NUShadingParams&) = delete;
    NUShadingParams& operator=(const NUShadingParams&) = delete;

    // Adds (sign +1) or removes (sign -1) `image`; `meanImage` holds the integer mean and is
    // updated in place. Indexed8 and RGB32 images go to the 8-bit set (mean image Grayscale8),
    // Grayscale16 images to the 16-bit set (mean image Grayscale16). False when the format is
    // not handled, when the image does not match the set (format or size), when the mean image
    // does not match the image, or when the buffers cannot be allocated.
    bool update(QImage& meanImage, QImage& image, int sign);
    bool update8bit(QImage& meanImage, QImage& image, int sign);
    bool update16bit(QImage& meanImage, QImage& image, int sign);

    // Average of all values of the running mean, 0 without one.
    float mean() const;

    void updateTargetParam(float gainFactor, uint16_t targetOffset);

    // Offset map of a dark set of 8-bit (or RGB32) images, values in 8-bit grey levels.
    void makeNUCDark();
    // Offset map of a dark set of 16-bit images, values in 16-bit grey levels.
    void makeNUCDark16();
    // Gain map of a bright set; `darkMap` is the dark set's map of pixelCount() values (it may
    // be this set's own map).
    bool makeNUCBright(const float* darkMap);
    // The same from the dark set's map (false when it has none or another size).
    bool makeNUCBright(const NUShadingParams& dark);

    void clear();
    // As a new set: cleared, and no size kept either.
    void reset()
    {
        clear();
        width = 0;
        height = 0;
    }

    uint32_t getImageCount() const { return imageCount; }
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    size_t pixelCount() const { return size_t(width) * height; }
    // The running mean as fractions (sum / imageCount per pixel); null while the set is empty.
    const float* getMeanBuffer() const { return meanBuffer.empty() ? nullptr : meanBuffer.data(); }
    // The map (offset values of a dark set, gain factors of a bright set); null without one.
    const float* getMapBuffer() const { return mapBuffer.empty() ? nullptr : mapBuffer.data(); }
    bool hasMap() const { return !mapBuffer.empty(); }
    uint32_t remainderAt(size_t index) const { return running.remainderAt(index); }
    float getGainFactor() const { return gainFactor; }
    uint16_t getTargetOffset() const { return targetOffset; }
    uint32_t getGainLevels() const { return kGainLevels; }
    int getOffsetStep() const { return kOffsetStep; }
    uint32_t getOffsetLevels() const { return kOffsetLevels; }

    // Number of gain codes, grey levels per offset code step, number of offset codes.
    static constexpr uint32_t kGainLevels = 1024;
    static constexpr int kOffsetStep = 4;
    static constexpr uint32_t kOffsetLevels = 64;

private:
    enum class PixelKind { None, Gray8, Gray16 };

    bool accumulate(QImage& meanImage, const QImage& image, int sign, PixelKind kind);
    // The map buffer sized for the set, its old values kept; false, with no map left, when the
    // set has no mean or the buffer cannot be allocated.
    bool prepareMap();

    Rovik::RunningMean running;
    std::vector<float> meanBuffer;
    std::vector<float> mapBuffer;
    uint32_t imageCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float gainFactor = 1.1f;
    uint16_t targetOffset = 16;
    PixelKind kind = PixelKind::None;
};

// Packs the dark set's offset map and the bright set's gain map into one 16-bit map word per
// pixel: gain code in bits 0-9, offset code in bits 10-15. `bitDepth` is the depth of the loaded
// images (16 selects the 16-bit offset scale). Writes bright.pixelCount() words; writes nothing
// when a map is missing or the two maps differ in size.
void packBinMap(const NUShadingParams& dark, const NUShadingParams& bright, int bitDepth,
                uint16_t* words);
