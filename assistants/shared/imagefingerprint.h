#pragma once

#include <QImage>

#include <cstdint>

// A 64-bit fingerprint of an image's size, format and pixels (row by row, padding ignored), to
// tell whether a file still holds the image that was added to a set.
uint64_t imageFingerprint(const QImage& image);
