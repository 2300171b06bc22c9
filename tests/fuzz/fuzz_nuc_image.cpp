// The NUC assistant's image intake and map generation: the input is read through the intake
// that the panel reads an image file with (size from the header, truncated files refused),
// taken into a dark and a bright set when its format is one the panel accepts, and a map is
// generated and packed from the two sets.

#include "fuzz_image_intake.h"
#include "imageintake.h"
#include "nushadingparams.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace {

// Enough to reach every path; larger images only slow the search down.
constexpr int kMaxSide = 2048;

// Sensors of the simulated cameras beyond that; the line sensors reach far widths at little
// cost.
const std::vector<QSize> kSensors = {{8192, 1}, {4096, 1}, {4096, 3000}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage image = fuzz::readThroughIntake(data, size, kMaxSide, kSensors);
    if (image.isNull())
        return 0;
    if (!ImageIntake::takesFormat(image, true))
        return 0;

    const bool sixteen = image.depth() == 16;
    const QImage::Format meanFormat = sixteen ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    QImage darkMean = image.convertToFormat(meanFormat);
    QImage brightMean = image.convertToFormat(meanFormat);
    QImage inverted = image.copy();
    inverted.invertPixels();

    NUShadingParams dark;
    NUShadingParams bright;
    dark.update(darkMean, image, +1);
    bright.update(brightMean, inverted, +1);
    bright.update(brightMean, image, +1);
    bright.update(brightMean, image, -1);
    dark.updateTargetParam(1.0f, 100);
    bright.updateTargetParam(1.0f, 100);
    if (sixteen)
        dark.makeNUCDark16();
    else
        dark.makeNUCDark();
    if (bright.makeNUCBright(dark)) {
        std::vector<uint16_t> words(bright.pixelCount());
        packBinMap(dark, bright, image.depth(), words.data());
    }
    return 0;
}
