#pragma once
// Image files that the averaged sets take or refuse for what they decode to, for the tests of the
// assistants' image intake and of their panels: ordinary palette and colour images beside the
// same pictures with a transparent colour, and colour of 16 bits a sample.

#include "ForgedImages.h"

#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QSize>
#include <QString>

namespace verdicts {

struct Verdict
{
    QString name;     // the file's name
    QByteArray bytes; // its content
    bool nuc;         // the NUC assistant takes it (16-bit grey too)
    bool defectPixel; // the defect pixel assistant takes it
};

inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// `png` with a transparency chunk of `data` before its image data, as encoders place it.
inline QByteArray withTransparency(QByteArray png, const QByteArray& data)
{
    return png.insert(png.indexOf("IDAT") - 4, forged::pngChunk("tRNS", data));
}

// A picture of `size` in four grey levels (index = (x + y) % 4).
inline QImage palette(const QSize& size)
{
    QImage image(size, QImage::Format_Indexed8);
    image.setColorTable(
        {qRgb(0, 0, 0), qRgb(85, 85, 85), qRgb(170, 170, 170), qRgb(255, 255, 255)});
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.scanLine(y)[x] = uchar((x + y) % 4);
    return image;
}

// The picture above as an XPM; its second colour "None" where `transparent`.
inline QByteArray xpm(const QSize& size, bool transparent)
{
    QByteArray text = "/* XPM */\nstatic char *picture[] = {\n\"" + QByteArray::number(size.width())
        + " " + QByteArray::number(size.height()) + " 4 1\",\n\"a c #000000\",\n\"b c "
        + (transparent ? "None" : "#555555") + "\",\n\"c c #AAAAAA\",\n\"d c #FFFFFF\",\n";
    for (int y = 0; y < size.height(); ++y) {
        text += '"';
        for (int x = 0; x < size.width(); ++x)
            text += char('a' + (x + y) % 4);
        text += y + 1 < size.height() ? "\",\n" : "\"};\n";
    }
    return text;
}

// The picture above as a GIF of four colours; colour 1 transparent where `transparent`.
inline QByteArray gif(const QSize& size, bool transparent)
{
    QByteArray pixels;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            pixels += char((x + y) % 4);
    QByteArray bytes = forged::gifOf(size.width(), size.height(), forged::lzw(pixels, 2), 2);
    if (transparent) // a graphic control extension before the frame
        bytes.insert(13 + 3 * 4, QByteArray("!\xf9\x04\x01\0\0\x01\0", 8));
    return bytes;
}

// A grey PNG of `size` and `bits` (1, 2, 4 or 8) a sample, all its samples `value`, as
// ImageMagick writes a picture of one grey level that so few bits hold.
inline QByteArray greyPng(const QSize& size, int bits, int value)
{
    QByteArray header(13, '\0');
    for (int i = 0; i < 4; ++i) {
        header[i] = char(size.width() >> (24 - 8 * i));
        header[4 + i] = char(size.height() >> (24 - 8 * i));
    }
    header[8] = char(bits); // colour type 0 (grey) and the rest 0
    QByteArray row(1 + (size.width() * bits + 7) / 8, '\0'); // filter type 0, then the samples
    for (int x = 0; x < size.width(); ++x) {
        const int bit = x * bits;
        row[1 + bit / 8] = char(quint8(row.at(1 + bit / 8)) | value << (8 - bits - bit % 8));
    }
    const QByteArray data = qCompress(row.repeated(size.height())).mid(4); // the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + forged::pngChunk("IHDR", header)
        + forged::pngChunk("IDAT", data) + forged::pngChunk("IEND", {});
}

// A plain PPM of `size` whose samples all are `maximum`, in lines of at most 70 characters.
inline QByteArray plainPpm(const QSize& size, int maximum)
{
    const QByteArray sample = QByteArray::number(maximum);
    const int perLine = 70 / (sample.size() + 1);
    const QByteArray line = (sample + ' ').repeated(perLine - 1) + sample + '\n';
    const qint64 samples = 3 * qint64(size.width()) * size.height();
    QByteArray text = "P3\n" + QByteArray::number(size.width()) + ' '
        + QByteArray::number(size.height()) + '\n' + sample + '\n';
    text += line.repeated(int(samples / perLine));
    if (samples % perLine != 0)
        text += (sample + ' ').repeated(int(samples % perLine - 1)) + sample + '\n';
    return text;
}

// The same picture in each kind of file, of `size`, and whether each assistant takes it.
inline QList<Verdict> verdicts(const QSize& size)
{
    const QImage picture = palette(size);
    const QByteArray palettePng = encoded(picture, "PNG");
    QImage grey(size, QImage::Format_Grayscale8);
    grey.fill(64);
    QImage colour(size, QImage::Format_RGB32);
    colour.fill(qRgb(10, 20, 30));
    QImage grey16(size, QImage::Format_Grayscale16);
    grey16.fill(4000);
    QImage colour48(size, QImage::Format_RGBX64);
    colour48.fill(QColor::fromRgba64(1000, 2000, 3000));
    QList<Verdict> list = {
        {"palette.png", palettePng, true, true},
        {"palette_opaque_trns.png", withTransparency(palettePng, "\xff\xff\xff\xff"), true, true},
        {"palette_trns.png", withTransparency(palettePng, QByteArray("\xff\0", 2)), false, false},
        {"grey_trns.png", withTransparency(encoded(grey, "PNG"), QByteArray("\0\x40", 2)), false,
         false},
        {"colour_trns.png",
         withTransparency(encoded(colour, "PNG"), QByteArray("\0\x0a\0\x14\0\x1e", 6)), false,
         false},
        {"palette.xpm", xpm(size, false), true, true},
        {"none.xpm", xpm(size, true), false, false},
        {"palette.gif", gif(size, false), true, true},
        {"transparent.gif", gif(size, true), false, false},
        {"colour.ico", encoded(colour, "ICO"), false, false},
        {"colour.ppm", plainPpm(size, 255), true, true},
        // Grey of fewer bits is read as its grey levels, and refused as 8-bit grey is.
        {"grey.png", encoded(grey, "PNG"), false, false},
        {"grey4.png", greyPng(size, 4, 6), false, false},
        {"grey2.png", greyPng(size, 2, 1), false, false},
        {"grey1.png", greyPng(size, 1, 1), false, false},
        {"grey16.png", encoded(grey16, "PNG"), true, false},
        {"colour48.png", encoded(colour48, "PNG"), false, false}};
    if (QImageWriter::supportedImageFormats().contains("tiff"))
        list.append({"colour48.tif", encoded(colour48, "TIFF"), false, false});
    return list;
}

} // namespace verdicts
