#pragma once

#include <QByteArray>
#include <QtGlobal>

// What an image file holds besides its pixels: a PNG's ancillary chunks (text, colour
// profile, suggested palettes, Exif...) and a JPEG's comment and application segments. The
// decoders read and keep them whole (a PNG's compressed text inflated, a JPEG's comments as
// text), though none of them changes a decoded pixel; the assistants use none of them. Each
// PNG chunk carries its own CRC and each JPEG segment its own length, so the file without them
// stays a valid file of its format.
namespace ImageMetadata {

// `bytes` with the PNG that lies at [start, end) keeping only the chunks its pixels need (the
// critical ones and the transparency chunk, tRNS, the decoder takes) and those the decoder fails
// on, so that it refuses the file as it would refuse the whole. The chunks after a dropped one
// move up; where `end` is not the end of `bytes`, the room they leave is filled with zeros, so
// whatever follows keeps its place. `bytes` itself, not copied, where the PNG holds nothing to
// drop. Chunks are walked up to the image's end chunk; one that runs past the range's end (other
// than the end chunk) goes with all after it, as the decoder would fail on it after making room
// for all it claims. Linear in the range's size.
QByteArray pngWithoutMetadata(const QByteArray& bytes, qint64 start, qint64 end);

// `bytes` with the JPEG it holds without its comment segments and its application segments,
// but those of JFIF (APP0) and Adobe (APP14), which tell the decoder the colour transform;
// wherever the decoder reads them as segments, between scans too; but one that ends a scan's data
// stays where bytes other than a marker follow it (see ImageHeader::jpegSegments). `bytes`
// itself, not copied, where it holds none.
QByteArray jpegWithoutMetadata(const QByteArray& bytes);

// The same for an image file in a decoder's `format`: a PNG, a JPEG, or an icon (ICO, CUR)
// whose first image is a PNG. Any other file as it is.
QByteArray withoutMetadata(const QByteArray& bytes, const QByteArray& format);

} // namespace ImageMetadata
