#pragma once
// The image intake as the fuzz targets of the averaging assistants use it.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

// Reads the input through the assistants' image intake from memory, as a panel reads an image
// file. An image up to `maxSide` pixels a side is read as on a camera whose sensor has the size
// its header announces (the cap keeps the search fast); a larger one is held to the sensor of
// `sensors` that its header names, else to the first, so it takes the panel's header check.
// Null when the intake refuses the file or the image is out of these bounds.
QImage readThroughIntake(const uint8_t* data, size_t size, int maxSide,
                         const std::vector<QSize>& sensors);

}  // namespace fuzz
