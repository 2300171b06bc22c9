#pragma once
// Image files of a few hundred bytes whose header claims a huge image, for the tests of the
// assistants' image intake: a decoder would build the whole claimed image.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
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

// The GIF, JPEG and run-length BMP of the kinds above, written into `folder`, each claiming
// more than 16000 pixels a side (256 MB to 1 GB when decoded); the GIF's frame has the size
// `sensor`.
inline QList<File> writeHugeClaims(const QDir& folder, const QSize& sensor)
{
    const QList<QPair<QString, QByteArray>> files = {
        {"screen.gif", gif(16000, 16000, sensor.width(), sensor.height())},
                                                     {"frame.jpg", jpeg(16384, 16384)},
                                                     {"runs.bmp", rleBmp(16384, 16384)}};
    const QList<QSize> claims = {{16000, 16000}, {16384, 16384}, {16384, 16384}};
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
