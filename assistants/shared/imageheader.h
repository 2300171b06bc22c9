#pragma once

#include "bmpruns.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>

class QIODevice;

// What an image file's header tells before anything is decoded: its format, the size of the
// image the decoder makes of it and the bytes its pixel data needs. Each format's header is read
// the way the decoder reads it, so that what is read here is what the decoder will build.
namespace ImageHeader {

struct Header
{
    QByteArray format; // the decoder's name ("bmp", "png", ...); empty for a file read here as none
    QSize size;        // the decoded image's size; invalid where the header does not tell it
    qint64 length = 0; // bytes the file holds at least when complete; 0 where that is not told
    int scans = 0;     // JPEG: the scans before the end of the image
    // Where the data ends before the end its format marks, how it does ("ends before its
    // end-of-image marker"); empty for a complete file.
    QString cut;
    // Why the file is not to be decoded at all, though its header was read ("is of a format the
    // assistants do not read"); empty where nothing speaks against decoding it.
    QString refusal;
    // Where a run-length BMP's codes and colour table are (no bits for any other file): the
    // intake decodes them itself, not through the image reader.
    BmpRuns::Layout runs;
    // A plain (text) PBM/PGM/PPM: the characters a pixel takes at most as an image tool writes
    // it, each sample's digits up to the maximum value with one separator; 0 for any other file.
    int textPerPixel = 0;
    // A grey PNG of 1, 2 or 4 bits a sample: the decoder makes a palette image of it whose
    // indices are not its grey levels (of 1 bit, a 1-bit image).
    bool fewGreyBits = false;
};

// A width and height as a size: an invalid one when either is 0 or more than a QSize holds (a
// negative number, taken as unsigned, is more).
QSize sizeOf(quint64 width, quint64 height);

// The header at the start of `device` (random access). The device's position is put back to
// its start. Every format is read in bounded steps, in time linear in the file's size at most.
Header read(QIODevice* device);

// The formats by themselves, from the start of `device`, which they leave anywhere.
Header bmp(QIODevice* device);
Header png(QIODevice* device);
Header gif(QIODevice* device);
Header jpeg(QIODevice* device);
Header pnm(QIODevice* device);
Header xbm(QIODevice* device);
Header xpm(QIODevice* device);
Header ico(QIODevice* device);
Header tiff(QIODevice* device);

// A JPEG segment with a length: its marker, and the bytes [start, end) it takes from its first
// 0xff on. Returns whether it goes from the file.
using JpegSegment = std::function<bool(quint8 marker, qint64 start, qint64 end)>;

// Each segment of the JPEG at the start of `device` that lies within the file and that the file
// can do without, the decoder reading the bytes around it as before, in the order the decoder
// meets them up to the end-of-image marker (between scans too). One whose marker ends a scan's
// entropy-coded data is such only where a marker that ends the data as well follows it at once,
// as encoders write segments between scans: the decoder passes over any other bytes after it,
// which would otherwise join the scan's data.
void jpegSegments(QIODevice* device, const JpegSegment& segment);

} // namespace ImageHeader
