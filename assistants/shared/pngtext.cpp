#include "pngtext.h"

#include <cstring>

namespace PngText {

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

bool isText(const char* type)
{
    for (const char* text : {"tEXt", "zTXt", "iTXt", "iCCP"})
        if (std::memcmp(type, text, 4) == 0)
            return true;
    return false;
}

} // namespace

QByteArray withoutText(const QByteArray& bytes, qint64 start, qint64 end)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (start < 0 || end > bytes.size() || end - start < signature.size()
        || bytes.mid(int(start), signature.size()) != signature)
        return bytes;
    // Each chunk: its data's length, its type, the data, a CRC.
    QByteArray kept; // a copy, from the first chunk dropped on
    qint64 copied = 0; // the bytes before this are in `kept`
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
        if (cut || isText(type)) {
            if (kept.isEmpty())
                kept.reserve(bytes.size());
            kept.append(bytes.constData() + copied, int(at - copied));
            copied = cut ? end : chunkEnd;
        }
        if (cut || last)
            break;
        at = chunkEnd;
    }
    if (copied == 0)
        return bytes;
    kept.append(bytes.constData() + copied, int(end - copied));
    if (end < bytes.size()) {
        kept.append(QByteArray(int(end - kept.size()), '\0'));
        kept.append(bytes.constData() + end, int(bytes.size() - end));
    }
    return kept;
}

QByteArray withoutText(const QByteArray& bytes, const QByteArray& format)
{
    if (format == "png")
        return withoutText(bytes, 0, bytes.size());
    // The decoder reads an icon's first image, which its first directory entry places.
    if ((format == "ico" || format == "cur") && bytes.size() >= 22) {
        const qint64 length = number(bytes, 14, 4, true);
        const qint64 offset = number(bytes, 18, 4, true);
        return withoutText(bytes, offset, qMin<qint64>(offset + length, bytes.size()));
    }
    return bytes;
}

} // namespace PngText
