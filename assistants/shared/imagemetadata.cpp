#include "imagemetadata.h"

#include "imageheader.h"

#include <QBuffer>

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

// The decoder's pixels depend on the critical chunks and on the transparency chunk alone
// (gamma and chromaticities only describe the colour space, and no gamma is asked for).
bool needed(const char* type)
{
    const bool critical = (quint8(type[0]) & 0x20) == 0;
    return critical || std::memcmp(type, "tRNS", 4) == 0;
}

} // namespace

QByteArray pngWithoutMetadata(const QByteArray& bytes, qint64 start, qint64 end)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (start < 0 || end > bytes.size() || end - start < signature.size()
        || bytes.mid(int(start), signature.size()) != signature)
        return bytes;
    // Each chunk: its data's length, its type, the data, a CRC.
    Dropping kept(bytes);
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
        if (cut || !needed(type))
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
