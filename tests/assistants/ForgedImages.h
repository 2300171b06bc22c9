#pragma once
// Image files of a few hundred bytes whose header claims a huge image, for the tests of the
// assistants' image intake: a decoder would build the whole claimed image.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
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

// A PNG chunk of `type` holding `data`, with its CRC.
inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray length(4, '\0');
    for (int i = 0; i < 4; ++i)
        length[i] = char(data.size() >> (24 - 8 * i));
    const quint32 crc = pngCrc(type + data);
    QByteArray check(4, '\0');
    for (int i = 0; i < 4; ++i)
        check[i] = char(crc >> (24 - 8 * i));
    return length + type + data + check;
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

// LZW codes of a GIF frame's image data, each as wide as the decoder reads it: codes widen
// by a bit when the decoder's table of strings reaches the next power of two (12 bits at
// most), and narrow back at a clear code.
class LzwCodes
{
public:
    explicit LzwCodes(int codeSize)
        : codeSize(codeSize)
    {
        restart();
    }

    int clear() const { return 1 << codeSize; }
    int end() const { return clear() + 1; }

    void put(int code)
    {
        bits |= quint32(code) << held;
        held += width;
        for (; held >= 8; held -= 8, bits >>= 8)
            data += char(bits & 0xff);
        if (code == clear()) {
            restart();
        } else if (code != end() && first) {
            first = false;
        } else if (code != end() && next < 4096) {
            ++next;
            if (next >= (1 << width) && width < 12)
                ++width;
        }
    }

    // The codes put, the last byte padded.
    QByteArray bytes() const { return held > 0 ? data + char(bits & 0xff) : data; }

private:
    void restart()
    {
        width = codeSize + 1;
        next = clear() + 2;
        first = true;
    }

    int codeSize;
    int width = 0;
    int next = 0;
    bool first = true;
    quint32 bits = 0;
    int held = 0;
    QByteArray data;
};

// `pixels` (each below 2^`codeSize`) LZW-coded as a GIF encoder does: a clear code first and
// whenever the table is full, the end code last unless `endCode` is false.
inline QByteArray lzw(const QByteArray& pixels, int codeSize, bool endCode = true)
{
    LzwCodes codes(codeSize);
    codes.put(codes.clear());
    QHash<quint32, int> table;
    int next = codes.clear() + 2;
    int prefix = -1;
    for (const char pixel : pixels) {
        const int value = quint8(pixel);
        if (prefix < 0) {
            prefix = value;
            continue;
        }
        const quint32 key = quint32(prefix) << 8 | quint32(value);
        const auto known = table.constFind(key);
        if (known != table.constEnd()) {
            prefix = *known;
            continue;
        }
        codes.put(prefix);
        if (next < 4096) {
            table.insert(key, next++);
        } else {
            codes.put(codes.clear());
            table.clear();
            next = codes.clear() + 2;
        }
        prefix = value;
    }
    if (prefix >= 0)
        codes.put(prefix);
    if (endCode)
        codes.put(codes.end());
    return codes.bytes();
}

// A GIF of one `width` x `height` frame on a screen of the same size, with a grey colour table
// of 2^`codeSize` colours and the image data `codes`, in sub-blocks of 255 bytes.
inline QByteArray gifOf(int width, int height, const QByteArray& codes, int codeSize = 8)
{
    QByteArray bytes("GIF89a\0\0\0\0\0\0\0", 13);
    put16(bytes, 6, quint16(width));
    put16(bytes, 8, quint16(height));
    bytes[10] = char(0x80 | (qMax(codeSize, 1) - 1));
    const int colours = 1 << qMax(codeSize, 1);
    for (int i = 0; i < colours; ++i)
        bytes += QByteArray(3, char(i * 255 / (colours - 1)));
    QByteArray frame(",\0\0\0\0\0\0\0\0\0", 10);
    put16(frame, 5, quint16(width));
    put16(frame, 7, quint16(height));
    bytes += frame + char(codeSize);
    for (int at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        bytes += char(block.size()) + block;
    }
    return bytes + '\0' + ';';
}

// A GIF of `width` x `height` grey pixels of many values (256 colours), as an encoder writes it.
inline QByteArray greyGif(int width, int height)
{
    QByteArray pixels(width * height, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char((i % width) * 3 + (i / width) * 5 + (i * i) % 7);
    return gifOf(width, height, lzw(pixels, 8));
}

// A GIF of `width` x `height` pixels whose codes run on past its frame: they fill the table
// with ever longer strings of one colour (8.4 million pixels), then give the longest string's
// code (4091 pixels) `repeats` times.
inline QByteArray runawayGif(int width, int height, int repeats)
{
    LzwCodes codes(2);
    codes.put(codes.clear());
    codes.put(0);
    for (int code = codes.end() + 1; code < 4096; ++code)
        codes.put(code);
    for (int i = 0; i < repeats; ++i)
        codes.put(4095);
    codes.put(codes.end());
    return gifOf(width, height, codes.bytes(), 2);
}

// A run-length BMP (`bits` 8 or 4) of 62 x `height` pixels, stored top-down where `topDown`,
// whose rows hold each kind of code: a run of one value (of two alternating ones at 4 bits),
// 49 pixels given one by one (padded to a 16-bit word), a jump to the right; a jump down
// passes over its third row, the end-of-bitmap code ends its last.
inline QByteArray runsBmp(int height, int bits, bool topDown)
{
    const int single = 49;
    const int bytes = bits == 8 ? single : (single + 1) / 2;
    QByteArray data;
    for (int y = 0; y < height; ++y) {
        if (y == 2) {
            data += QByteArray("\0\2\0\1", 4);
            continue;
        }
        data += char(5);
        data += char(bits == 8 ? 40 + y : 0x3c);
        data += '\0';
        data += char(single);
        for (int i = 0; i < bytes; ++i)
            data += char(bits == 8 ? (i * 5 + y) & 0xff : (i * 0x13 + y) & 0xff);
        if (bytes & 1)
            data += '\0';
        data += QByteArray("\0\2\3\0", 4);
        data += char(62 - 5 - single - 3);
        data += char(bits == 8 ? 200 - y : 0xa5);
        data += y + 1 < height ? QByteArray("\0\0", 2) : QByteArray("\0\1", 2);
    }
    return bmpWith(40, 62, topDown ? -height : height, quint16(bits), bits == 8 ? 1 : 2, data);
}

// An 8-bit run-length BMP of 8 x 4 pixels whose codes leave most pixels unset: a row closed
// early, a delta over pixels, the last row after the end-of-bitmap code. Its pixels, top row
// first, are `unsetRunsPixel`.
inline QByteArray unsetRunsBmp()
{
    const QByteArray codes("\3\x5a\0\0" // 3 of 90, end of line
                           "\1\x3c\0\2\4\1" // 1 of 60, 4 right and 1 up
                           "\2\x50\0\1", // 2 of 80, end of bitmap
                           14);
    return bmpWith(40, 8, 4, 8, 1, codes);
}

inline int unsetRunsPixel(int x, int y)
{
    switch (y) {
    case 1:
        return x == 5 || x == 6 ? 80 : 0;
    case 2:
        return x == 0 ? 60 : 0;
    case 3:
        return x < 3 ? 90 : 0;
    default:
        return 0;
    }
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
