#pragma once

#include "imageheader.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <cstdint>

class QIODevice;

// Reads an image file that is to go into an averaged image set. The image's size is taken from
// the file's header before anything is decoded, so a forged header cannot make the decoder
// build a huge image; a file whose header does not tell the size (or a JPEG of more scans than
// any encoder writes) is not decoded at all; and a file shorter than the pixel data its header
// announces (a partly copied one) is refused instead of being decoded with its missing rows
// black. A run-length BMP is decoded here, not by the image reader: a pixel its codes leave unset
// is palette index 0. A grey PNG of 1, 2 or 4 bits is read as the 8-bit grey image of its levels,
// not as the palette image the decoder makes of it. Shared by the assistants that average image
// sets.
namespace ImageIntake {

enum class Outcome {
    Read,       // `image` holds the decoded image
    Unreadable, // no image could be decoded
    WrongSize,  // the image's size is not the one it must have
    Truncated,  // the file ends before the data its header announces, or before its format's end
    NotRead,    // the file itself was refused (not a regular file, too large...): `refusal` says why
    Refused,    // the content was refused before decoding (a format not read...): `why` says why
};

// The sizes an image must have; an invalid size binds nothing.
struct Bounds
{
    QSize sensor; // the camera's sensor, where the camera tells it
    QSize set;    // the set's, once its first image fixed it
};

// A width and height as a bound: an invalid size (no bound) when either is 0 or too large.
using ImageHeader::sizeOf;

// The bounds of a panel's sets: the sensor of `camera` (anything with GetSensorSize) where it
// tells it, and the sets' size once their first image fixed it.
template <class Camera>
Bounds boundsFor(const Camera* camera, quint64 setWidth, quint64 setHeight)
{
    Bounds bounds;
    uint32_t sensorWidth = 0;
    uint32_t sensorHeight = 0;
    if (camera && camera->GetSensorSize(&sensorWidth, &sensorHeight))
        bounds.sensor = sizeOf(sensorWidth, sensorHeight);
    bounds.set = sizeOf(setWidth, setHeight);
    return bounds;
}

struct Result
{
    Outcome outcome = Outcome::Unreadable;
    QImage image;
    QSize size;             // the image's size (from the header where it tells it)
    qint64 fileSize = 0;    // bytes in the file
    qint64 announced = 0;   // bytes its header announces; 0 where the format does not tell
    QString refusal;        // why the file was not read, for NotRead
    QString why;            // for Refused, and for Truncated where no length was announced
};

// Reads the file whole once, and only when it is a regular file no larger than an image of
// `bounds` can honestly be (`fileLimit`; for a larger file, by what its head tells).
Result read(const QString& path, const Bounds& bounds);
// The same for an image in memory or any other random-access device, read from its start.
Result read(QIODevice* device, const Bounds& bounds);

// The size of the image the decoder would make of the file at the start of `device`, from its
// header alone (for a GIF its logical screen); invalid where the header does not tell it or the
// file is of no format the intake reads. The device's position is put back to its start.
QSize announcedSize(QIODevice* device);

// The bytes (header and pixel data) that the header at the start of `device` announces, for
// the formats whose header tells it: uncompressed BMP of any header variant, binary
// PBM/PGM/PPM, uncompressed TIFF, ICO and CUR (their first image's data), and the least an XBM
// of its size takes (but for one whose data the decoder would not read as the file writes it);
// 0 for any other file. The device's position is put back to its start.
qint64 announcedLength(QIODevice* device);

// The bytes a pixel of any image file is read with: eight, as many as the widest image a
// decoder makes (16-bit RGBA) holds.
constexpr int kBytesPerPixel = 8;

// The bytes a pixel of the file whose header is `header` is read with: more than
// kBytesPerPixel for a plain PBM/PGM/PPM whose pixel takes more as text.
int bytesPerPixel(const ImageHeader::Header& header);

// The most bytes an image file within `bounds` is read with: `perPixel` bytes a pixel and room
// for metadata.
qint64 fileLimit(const Bounds& bounds, int perPixel = kBytesPerPixel);

// Whether the sets take `image` as it was decoded: an 8-bit palette or a colour image, and a
// 16-bit grey one where `grey16`. An image with a transparent colour or an alpha channel is
// refused whatever its format, as its transparent pixels have no value of their own.
bool takesFormat(const QImage& image, bool grey16);

// The line that says why a truncated file was refused.
QString truncatedText(const QString& path, const Result& result);

// The line that says why a file was refused before it was decoded: truncated, not read, or
// refused for what its header told.
QString refusalText(const QString& path, const Result& result);

// The line that says why an image of another size was refused: its size, and the sensor's (or,
// where the image fits the sensor or the camera tells none, that of the images already taken).
QString wrongSizeText(const QString& path, const Result& result, const Bounds& bounds);

} // namespace ImageIntake
