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
        {"grey16.png", encoded(grey16, "PNG"), true, false},
        {"colour48.png", encoded(colour48, "PNG"), false, false}};
    if (QImageWriter::supportedImageFormats().contains("tiff"))
        list.append({"colour48.tif", encoded(colour48, "TIFF"), false, false});
    return list;
}

} // namespace verdicts
