#include "imagemetadata.h"

#include "imageheader.h"

#include <QBuffer>

#include <array>
#include <cstring>

namespace ImageMetadata {

namespace {

quint32 number(const QByteArray& bytes, qint64 at, int width, bool little)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i) {
        const quint32 byte = quint8(bytes.at(int(at + (little ? width - 1 - i : i))));
        value = (value << 8) | byte;
    }
    return value;
}

// `bytes` without the pieces dropped from it, in order; copied only once a piece is dropped.
class Dropping
{
public:
    explicit Dropping(const QByteArray& bytes) : bytes(bytes) {}

    // Drops [from, to), which lies after the piece dropped before.
    void drop(qint64 from, qint64 to)
    {
        if (!dropped)
            kept.reserve(bytes.size()); // only what is written to becomes resident
        dropped = true;
        kept.append(bytes.constData() + copied, int(from - copied));
        copied = to;
    }

    // What is left of [0, end), padded with zeros to `end` where `end` is not the end of
    // `bytes`, and the rest of `bytes` after it.
    QByteArray result(qint64 end)
    {
        if (!dropped)
            return bytes;
        kept.append(bytes.constData() + copied, int(end - copied));
        if (end < bytes.size()) {
            kept.append(QByteArray(int(end - kept.size()), '\0'));
            kept.append(bytes.constData() + end, int(bytes.size() - end));
        }
        return kept;
    }

private:
    const QByteArray& bytes;
    QByteArray kept;
    qint64 copied = 0; // the bytes before this are in `kept`
    bool dropped = false;
};

// The CRC of a PNG chunk: over its type and data, the `count` bytes from `bytes`. A byte at a
// time from a table: the image data checked after the image data may fill most of a file.
quint32 pngCrc(const char* bytes, qint64 count)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 byte = 0; byte < 256; ++byte) {
            quint32 crc = byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
            entries[byte] = crc;
        }
        return entries;
    }();
    quint32 crc = 0xffffffffu;
    for (qint64 i = 0; i < count; ++i)
        crc = table[(crc ^ quint8(bytes[i])) & 0xffu] ^ (crc >> 8);
    return ~crc;
}

// A PNG's chunks as libpng reads them, one after the other: whether each is passed on to it.
// The decoder's pixels depend on the critical chunks and on the one transparency chunk libpng
// takes (gamma and chromaticities only describe the colour space, and no gamma is asked for).
// libpng warns on the error output about each chunk it ignores (a transparency chunk given
// again, out of place, of a wrong length or with a wrong CRC; image data or a palette after the
// image data has ended): those are not passed on, so that a file of millions of them costs
// what the honest file costs. Image data after another chunk is never the image's: with the
// chunks between dropped it would be joined to the data before them.
// What libpng fails on stays for it to fail on: a chunk whose type is not four letters, and a
// critical chunk it ignores (image data or a palette after the image data) whose CRC is wrong;
// with them dropped, a file it refuses would be read.
class PngChunks
{
public:
    // The chunk at `at` in `bytes`, of `type` and `length` bytes of data, with its CRC.
    bool passedOn(const QByteArray& bytes, qint64 at, const char* type, qint64 length)
    {
        if (!isType(type))
            return true;
        return needed(bytes, at, type, length)
            || (critical(type) && !crcRight(bytes, at, length));
    }

private:
    static bool is(const char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }
    static bool critical(const char* type) { return (quint8(type[0]) & 0x20) == 0; }

    // Whether `type` is four ASCII letters, as libpng demands of each chunk it reads.
    static bool isType(const char* type)
    {
        for (int i = 0; i < 4; ++i) {
            const char c = type[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return false;
        }
        return true;
    }

    // Whether the chunk at `at` in `bytes`, of `length` bytes of data, has the CRC of its type
    // and data.
    static bool crcRight(const QByteArray& bytes, qint64 at, qint64 length)
    {
        return pngCrc(bytes.constData() + at + 4, 4 + length)
            == number(bytes, at + 8 + length, 4, false);
    }

    // Whether the decoder needs the chunk: a critical chunk it does not ignore, or the
    // transparency chunk it takes.
    bool needed(const QByteArray& bytes, qint64 at, const char* type, qint64 length)
    {
        const char* data = bytes.constData() + at + 8;
        const bool isData = is(type, "IDAT");
        if (isData && dataEnded)
            return false;
        dataEnded = dataEnded || (imageData && !isData);
        imageData = imageData || isData;
        if (is(type, "IHDR") && length >= 13 && colourType < 0) {
            bitDepth = quint8(data[8]);
            colourType = quint8(data[9]);
        } else if (is(type, "PLTE")) {
            // After the image data libpng fails on a palette given again, or warns about a
            // first one: one such is passed on, to do either.
            if (imageData && latePalette)
                return false;
            latePalette = imageData;
            const qint64 most = colourType == 3 && bitDepth <= 8 ? 1 << bitDepth : 256;
            if (!imageData && paletteEntries < 0)
                paletteEntries = qMin(length / 3, most);
        } else if (is(type, "tRNS")) {
            if (!takesTransparency(length) || !crcRight(bytes, at, length))
                return false;
            transparency = true;
            return true;
        }
        return critical(type);
    }

    // Whether libpng takes a transparency chunk of `length` bytes here.
    bool takesTransparency(qint64 length) const
    {
        if (transparency || imageData)
            return false;
        switch (colourType) {
        case 0:
            return length == 2;
        case 2:
            return length == 6;
        case 3:
            return length >= 1 && length <= paletteEntries;
        default:
            return false; // an alpha channel and a transparent colour do not go together
        }
    }

    int colourType = -1;
    int bitDepth = 0;
    qint64 paletteEntries = -1; // no palette yet
    bool imageData = false;     // an IDAT chunk met
    bool dataEnded = false;     // a chunk other than IDAT met after the image data
    bool latePalette = false;   // a palette met after the image data
    bool transparency = false;  // a transparency chunk passed on
};

} // namespace

QByteArray pngWithoutMetadata(const QByteArray& bytes, qint64 start, qint64 end)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (start < 0 || end > bytes.size() || end - start < signature.size()
        || bytes.mid(int(start), signature.size()) != signature)
        return bytes;
    // Each chunk: its data's length, its type, the data, a CRC.
    Dropping kept(bytes);
    PngChunks chunks;
    // A chunk that runs past the range's end is dropped with all after it: the decoder fails on
    // it anyway, but only after making room for as much data as its length claims (up to 2 GB).
    // Only the end chunk may lack its CRC.
    for (qint64 at = start + signature.size(); end - at >= 8;) {
        const char* type = bytes.constData() + at + 4;
        const qint64 chunkEnd = at + 12 + qint64(number(bytes, at, 4, false));
        const bool last = std::memcmp(type, "IEND", 4) == 0;
        const bool cut = chunkEnd > end;
        if (cut && last)
            break;
        if (cut || !chunks.passedOn(bytes, at, type, chunkEnd - at - 12))
            kept.drop(at, cut ? end : chunkEnd);
        if (cut || last)
            break;
        at = chunkEnd;
    }
    return kept.result(end);
}

QByteArray jpegWithoutMetadata(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return bytes;
    Dropping kept(bytes);
    ImageHeader::jpegSegments(&buffer, [&kept](quint8 marker, qint64 start, qint64 end) {
        const bool comment = marker == 0xfe;
        const bool application = marker >= 0xe0 && marker <= 0xef;
        const bool jfifOrAdobe = marker == 0xe0 || marker == 0xee;
        const bool goes = comment || (application && !jfifOrAdobe);
        if (goes)
            kept.drop(start, end);
        return goes;
    });
    return kept.result(bytes.size());
}

QByteArray withoutMetadata(const QByteArray& bytes, const QByteArray& format)
{
    if (format == "png")
        return pngWithoutMetadata(bytes, 0, bytes.size());
    if (format == "jpeg")
        return jpegWithoutMetadata(bytes);
    // The decoder reads an icon's first image, which its first directory entry places.
    if ((format == "ico" || format == "cur") && bytes.size() >= 22) {
        const qint64 length = number(bytes, 14, 4, true);
        const qint64 offset = number(bytes, 18, 4, true);
        return pngWithoutMetadata(bytes, offset, qMin<qint64>(offset + length, bytes.size()));
    }
    return bytes;
}

} // namespace ImageMetadata
