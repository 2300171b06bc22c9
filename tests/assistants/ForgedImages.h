#pragma once
// Image files of a few hundred bytes whose header claims a huge image, for the tests of the
// assistants' image intake: a decoder would build the whole claimed image.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QSize>
#include <QString>

namespace forged {

inline void putLittleEndian(QByteArray& bytes, int at, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

inline void put16(QByteArray& bytes, int at, quint16 value)
{
    putLittleEndian(bytes, at, value, 2);
}

inline void put32(QByteArray& bytes, int at, quint32 value)
{
    putLittleEndian(bytes, at, value, 4);
}

// An 8-bit BMP with a grey palette that claims `w` x `h` pixels; its pixel data `data` as given.
inline QByteArray bmp(qint32 w, qint32 h, quint32 compression, const QByteArray& data)
{
    QByteArray bytes(14 + 40 + 1024, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, quint32(bytes.size() + data.size()));
    put32(bytes, 10, quint32(bytes.size()));
    put32(bytes, 14, 40);
    put32(bytes, 18, quint32(w));
    put32(bytes, 22, quint32(h));
    put16(bytes, 26, 1);
    put16(bytes, 28, 8);
    put32(bytes, 30, compression);
    put32(bytes, 34, quint32(data.size()));
    put32(bytes, 46, 256);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            bytes[54 + 4 * i + c] = char(i);
    return bytes + data;
}

// A BMP whose info header is `infoSize` bytes long. The decoder reads 40, 64, 108 and 124 byte
// headers as such (with 32-bit width and height) and any other size as the old core header
// (16-bit width and height), so the fields are written where it looks for them. The masks of
// bit fields (in the header from 108 bytes on, after it below) take all of 16 and 24 bits; a
// grey colour table of 2^`bits` entries follows for up to 8 bits; then `data`, which the file
// header points at.
inline QByteArray bmpWith(quint32 infoSize, qint32 w, qint32 h, quint16 bits, quint32 compression,
                          const QByteArray& data)
{
    const bool info = infoSize == 40 || infoSize == 64 || infoSize == 108 || infoSize == 124;
    const bool fields = compression == 3;
    const int colours = bits <= 8 ? 1 << bits : 0;
    const int entry = infoSize == 12 ? 3 : 4;
    const int masks = fields && infoSize < 108 ? 12 : 0;
    const int dataOffset = int(14 + infoSize) + masks + colours * entry;
    QByteArray bytes(dataOffset, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(bytes, 2, quint32(dataOffset + data.size()));
    put32(bytes, 10, quint32(dataOffset));
    put32(bytes, 14, infoSize);
    if (info) {
        put32(bytes, 18, quint32(w));
        put32(bytes, 22, quint32(h));
        put16(bytes, 26, 1);
        put16(bytes, 28, bits);
        put32(bytes, 30, compression);
        put32(bytes, 34, quint32(data.size()));
    } else {
        put16(bytes, 18, quint16(w));
        put16(bytes, 20, quint16(h));
        put16(bytes, 22, 1);
        put16(bytes, 24, bits);
    }
    const quint32 red = bits == 16 ? 0x7c00 : 0xff0000;
    const quint32 green = bits == 16 ? 0x03e0 : 0x00ff00;
    const quint32 blue = bits == 16 ? 0x001f : 0x0000ff;
    const int maskAt = infoSize >= 108 ? 14 + 40 : int(14 + infoSize);
    if (fields) {
        put32(bytes, maskAt, red);
        put32(bytes, maskAt + 4, green);
        put32(bytes, maskAt + 8, blue);
    }
    const int tableAt = int(14 + infoSize) + masks;
    for (int i = 0; i < colours; ++i)
        for (int c = 0; c < 3; ++c)
            bytes[tableAt + entry * i + c] = char(i * 255 / (colours - 1));
    return bytes + data;
}

// An XBM whose defines claim `width` x `height` and whose data holds `bytes` bytes.
inline QByteArray xbm(int width, int height, int bytes)
{
    QByteArray text = "#define huge_width " + QByteArray::number(width) + "\n#define huge_height "
        + QByteArray::number(height) + "\nstatic char huge_bits[] = {\n";
    for (int i = 0; i < bytes; ++i)
        text += i + 1 < bytes ? "0x55, " : "0x55 ";
    return text + "};\n";
}

// A PNG of `width` x `height` grey pixels.
inline QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(100);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An icon file whose one directory entry says `entryWidth` x `entryHeight` (0 for 256) and
// holds `image`.
inline QByteArray ico(int entryWidth, int entryHeight, const QByteArray& image)
{
    QByteArray bytes(6 + 16, '\0');
    put16(bytes, 2, 1);
    put16(bytes, 4, 1);
    bytes[6] = char(entryWidth);
    bytes[7] = char(entryHeight);
    put16(bytes, 10, 1);
    put16(bytes, 12, 32);
    put32(bytes, 14, quint32(image.size()));
    put32(bytes, 18, quint32(bytes.size()));
    return bytes + image;
}

// The CRC of a PNG chunk's type and data.
inline quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG of one grey pixel whose header chunk claims `width` x `height`.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = png(1, 1);
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char(width >> (24 - 8 * i));
        bytes[20 + i] = char(height >> (24 - 8 * i));
    }
    const quint32 crc = pngCrc(bytes.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(crc >> (24 - 8 * i));
    return bytes;
}

// A progressive JPEG of `width` x `height` even grey pixels whose last scan (a few bytes: its
// coefficients are all 0) is repeated until it has `scans` scans: each one makes the decoder go
// over the whole image again.
inline QByteArray jpegOfScans(int width, int height, int scans)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(100);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        return {};
    const int last = bytes.lastIndexOf("\xff\xda");
    const int end = bytes.lastIndexOf("\xff\xd9");
    if (last < 0 || end < last)
        return {};
    int count = bytes.count("\xff\xda");
    const QByteArray scan = bytes.mid(last, end - last);
    QByteArray more;
    for (; count < scans; ++count)
        more += scan;
    return bytes.left(end) + more + bytes.mid(end);
}

// An 8-bit run-length BMP of `width` x `height` that holds one run of 16 pixels.
inline QByteArray rleBmp(qint32 width, qint32 height)
{
    return bmp(width, height, 1, QByteArray("\x10\x40\0\1", 4)); // the run, the end of the bitmap
}

// A GIF whose logical screen is `width` x `height`, with one frame of `frameWidth` x
// `frameHeight` at its top left corner that holds a single pixel's data.
inline QByteArray gif(int width, int height, int frameWidth = 1, int frameHeight = 1)
{
    QByteArray bytes("GIF89a\0\0\0\0\0\0\0", 13);
    put16(bytes, 6, quint16(width));
    put16(bytes, 8, quint16(height));
    // Image descriptor, no colour table; LZW code size 2, one data block.
    QByteArray frame(",\0\0\0\0\0\0\0\0\0\2\2\x44\1\0;", 16);
    put16(frame, 5, quint16(frameWidth));
    put16(frame, 7, quint16(frameHeight));
    return bytes + frame;
}

// A baseline JPEG of 8 x 8 grey pixels whose frame header claims `width` x `height`.
inline QByteArray jpeg(int width, int height)
{
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(100);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    const int frame = bytes.indexOf("\xff\xc0");
    if (frame < 0)
        return {};
    // Marker, length, precision, then height and width, big-endian.
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    return bytes;
}

struct File
{
    QString path; // empty when it could not be written
    QSize claimed;
};

// The GIF, JPEG, BMPs and XBM of the kinds above, written into `folder`, each claiming more
// than 16000 pixels a side (128 MB to 1 GB when decoded); the GIF's frame has the size
// `sensor`.
inline QList<File> writeHugeClaims(const QDir& folder, const QSize& sensor)
{
    const QByteArray pixel(4, '\1');
    const QByteArray endOfBitmap("\0\1", 2);
    const QList<QPair<QString, QByteArray>> files = {
        {"screen.gif", gif(16000, 16000, sensor.width(), sensor.height())},
        {"frame.jpg", jpeg(16384, 16384)},
        {"runs.bmp", rleBmp(16384, 16384)},
        // Stored top-down; the OS/2 2.x header; a header size read as the old core header.
        {"topdown.bmp", bmpWith(64, 16384, -16384, 32, 0, pixel)},
        {"topdown_runs.bmp", bmpWith(40, 16384, -16384, 4, 2, endOfBitmap)},
        {"topdown_core.bmp", bmpWith(44, 16384, -16384, 24, 0, pixel)},
        {"defines.xbm", xbm(32767, 32767, 16)}};
    const QList<QSize> claims = {{16000, 16000}, {16384, 16384}, {16384, 16384}, {16384, 16384},
                                 {16384, 16384}, {16384, 16384}, {32767, 32767}};
    QList<File> written;
    for (int i = 0; i < files.size(); ++i) {
        QFile file(folder.filePath(files.at(i).first));
        const QByteArray& bytes = files.at(i).second;
        const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        written.append({ok ? file.fileName() : QString(), claims.at(i)});
    }
    return written;
}

} // namespace forged
