#pragma once

#include <QByteArray>
#include <QtGlobal>

// A PNG's text and colour profile chunks (tEXt, zTXt, iTXt, iCCP). The decoder inflates every
// compressed one (up to 8 MB each, and a file may hold any number of them) and keeps all text
// with the image; the assistants use neither text nor profile. Each chunk carries its own CRC,
// so a PNG without some of its ancillary chunks stays a valid PNG.
namespace PngText {

// `bytes` with the PNG that lies at [start, end) without its text and colour profile chunks.
// The chunks after a dropped one move up; where `end` is not the end of `bytes`, the room they
// leave is filled with zeros, so whatever follows keeps its place. `bytes` itself, not copied,
// where the PNG holds no such chunk. Chunks are walked up to the image's end chunk; one that
// runs past the range's end (other than the end chunk) goes with all after it, as the decoder
// would fail on it after making room for all it claims. Linear in the range's size.
QByteArray withoutText(const QByteArray& bytes, qint64 start, qint64 end);

// The same for an image file in a decoder's `format`: a PNG, or an icon (ICO, CUR) whose first
// image is one. Any other file as it is.
QByteArray withoutText(const QByteArray& bytes, const QByteArray& format);

} // namespace PngText
