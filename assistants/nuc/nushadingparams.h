#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nuc_detail {
struct MeanView;
}

// One image set of the NUC assistant (the dark or the bright images): an exact integer running
// mean of the images added so far and the map derived from it (offset values for the dark set,
// gain factors for the bright set).
//
// The integer part of the mean lives in the caller's mean image; this object keeps, per pixel,
// the remainder so that sum of the set == mean image value * imageCount + remainder. The
// remainders widen with the count (1, 2, then 4 bytes) and large sums are taken 64 bits wide,
// so the mean stays exact for any number of images. The fractional mean (sum / count) is
// derived from the mean image and the remainders when it is asked for.
class NUShadingParams
{
public:
    NUShadingParams();
    ~NUShadingParams();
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
    // Gain map of a bright set; `darkMap` is the dark set's map of width() * height() values.
    bool makeNUCBright(const float* darkMap);
    // The same from the dark set itself (false when it has no map or another size); reads the
    // dark set's offset codes directly.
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
    const float* getMeanBuffer() const;
    // The map as values (offset values of a dark set, gain factors of a bright set); null
    // without a map.
    const float* getMapBuffer() const;
    bool hasMap() const { return mapBuffer || offsetCodes || gainsPending; }
    uint32_t remainderAt(size_t index) const;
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
    friend void packBinMap(const NUShadingParams& dark, const NUShadingParams& bright,
                           int bitDepth, uint16_t* words);

    enum class PixelKind { None, Gray8, Gray16 };

    bool accumulate(QImage& meanImage, const QImage& image, int sign, PixelKind kind);
    bool prepareMapBuffer();
    bool prepareOffsetCodes();
    bool materializeGains() const;
    void dropPendingGains() const;
    bool prepareRemainders(uint32_t count);
    bool ensureMean() const;
    bool hasMean() const;
    nuc_detail::MeanView meanView() const;

    std::unique_ptr<unsigned char[]> remainderBuffer; // remainderBytes per pixel
    int remainderBytes = 1;
    mutable std::unique_ptr<float[]> meanBuffer;      // derived on demand
    mutable QImage meanSource;                        // mean image of the last update
    mutable bool meanStale = false;
    uint32_t imageCount = 0;
    // A dark map is kept as its offset codes (map value = code * offsetScale, exact); the map
    // values are derived from them when asked for. A bright map is kept as values.
    mutable std::unique_ptr<float[]> mapBuffer;
    mutable bool mapStale = false;
    // Shared with a bright set whose gains are still pending; a new dark map then takes a new
    // buffer.
    std::shared_ptr<uint8_t[]> offsetCodes;
    float offsetScale = 0.0f;
    // A bright map made from a dark set's offset codes is kept as the target and those codes until
    // its values are asked for or the set changes, so the map words come in one pass over the
    // running mean with no gain map written and read back.
    mutable bool gainsPending = false;
    mutable std::shared_ptr<const uint8_t[]> gainDarkCodes;
    float gainDarkScale = 0.0f;
    float gainTarget = 0.0f;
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
