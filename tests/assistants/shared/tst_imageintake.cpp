#include "../DecoderMessages.h"
#include "../ForgedImages.h"
#include "../ImageVerdicts.h"
#include "../PeakMemory.h"
#include "imageintake.h"
#include "imagemetadata.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

// The intake reads an image file for an averaged set: a size it must not have, or a file
// shorter than its header announces, is refused before the pixels are decoded.
class TestImageIntake : public QObject
{
    Q_OBJECT
private slots:
    void refusesBeforeDecoding_data();
    void refusesBeforeDecoding();
    void hugeClaimsAreRefusedFromTheHeader_data();
    void hugeClaimsAreRefusedFromTheHeader();
    void codesAreWalkedToTheirEnd_data();
    void codesAreWalkedToTheirEnd();
    void runLengthPixelsComeFromTheFile_data();
    void runLengthPixelsComeFromTheFile();
    void completeRunLengthFilesReadAsBefore_data();
    void completeRunLengthFilesReadAsBefore();
    void completeTiffAnnouncesItsLength();
    void onlyRegularFilesOfAnImagesSizeAreRead();
    void refusalsSayWhy_data();
    void refusalsSayWhy();
    void compressedTextIsNotInflated();
    void imagesWithMetadataReadAsBefore_data();
    void imagesWithMetadataReadAsBefore();
    void metadataChunksAreDroppedWhole();
    void jpegSegmentsAreDroppedWhole();
    void segmentsThatCutAScanShortStay_data();
    void segmentsThatCutAScanShortStay();
    void metadataCostsNoMoreThanItShows_data();
    void metadataCostsNoMoreThanItShows();
    void chunksTheDecoderIgnoresAreNotPassedOn_data();
    void chunksTheDecoderIgnoresAreNotPassedOn();
    void tiffsOfOrdinaryLayouts_data();
    void tiffsOfOrdinaryLayouts();
    void transparentAndWideImagesAreRefusedAlike_data();
    void transparentAndWideImagesAreRefusedAlike();
    void greyPngsAreReadAsTheirGreyLevels_data();
    void greyPngsAreReadAsTheirGreyLevels();
    void plainPpmsOfBrightSamplesAreRead_data();
    void plainPpmsOfBrightSamplesAreRead();
    void plainFilesAreBoundByTheirSamples_data();
    void plainFilesAreBoundByTheirSamples();
};

Q_DECLARE_METATYPE(ImageIntake::Outcome)

namespace {

QImage grey(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = uchar(10 * x + y);
    return image.convertToFormat(QImage::Format_Indexed8); // a palette BMP when saved
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Run-length rows of one grey value each.
QByteArray rle8Bmp(int w, int h)
{
    QByteArray data;
    for (int y = 0; y < h; ++y)
        data += QByteArray(1, char(w)) + char(40 + y) + '\0' + '\0';
    data += QByteArray(1, '\0') + '\1';
    return forged::bmp(w, h, 1, data);
}

// An uncompressed 8-bit grey TIFF, one strip after the directory.
QByteArray tiff(int w, int h)
{
    struct Entry
    {
        quint16 tag, type;
        quint32 value;
    };
    const int entries = 9;
    const quint32 dataOffset = 8 + 2 + entries * 12 + 4;
    const Entry table[entries] = {{256, 3, quint32(w)}, {257, 3, quint32(h)}, {258, 3, 8},
                                  {259, 3, 1},          {262, 3, 1},          {273, 4, dataOffset},
                                  {277, 3, 1},          {278, 3, quint32(h)}, {279, 4, quint32(w * h)}};
    QByteArray bytes(int(dataOffset), '\0');
    bytes[0] = 'I';
    bytes[1] = 'I';
    forged::put16(bytes, 2, 42);
    forged::put32(bytes, 4, 8);
    forged::put16(bytes, 8, entries);
    for (int i = 0; i < entries; ++i) {
        const int at = 10 + 12 * i;
        forged::put16(bytes, at, table[i].tag);
        forged::put16(bytes, at + 2, table[i].type);
        forged::put32(bytes, at + 4, 1);
        if (table[i].type == 3)
            forged::put16(bytes, at + 8, quint16(table[i].value));
        else
            forged::put32(bytes, at + 8, table[i].value);
    }
    return bytes + QByteArray(w * h, char(77));
}

// `bytes` as the file `name` in `folder`; its path.
QString written(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QByteArray cut(const QByteArray& bytes, int missing)
{
    return bytes.left(bytes.size() - missing);
}

// Pixel data of `w` x `h` pixels at `bits` per pixel, each row padded to 4 bytes.
QByteArray bmpRows(int w, int h, int bits)
{
    const int row = (w * bits + 31) / 32 * 4;
    QByteArray data(row * h, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + 3);
    return data;
}

// An 8-bit run-length BMP, or a 4-bit one, of `w` x `h` pixels (w below 256) stored top-down.
QByteArray topDownRunsBmp(int w, int h, int bits)
{
    QByteArray data;
    for (int y = 0; y < h; ++y)
        data += QByteArray(1, char(w)) + char(bits == 8 ? 40 + y : 0x12) + '\0' + '\0';
    data += QByteArray(1, '\0') + '\1';
    return forged::bmpWith(40, w, -h, quint16(bits), bits == 8 ? 1 : 2, data);
}

// The palette indices of an 8-bit palette image, row by row in the order a BMP stores them:
// bottom row first unless `topDown`.
QByteArray indicesOf(const QImage& image, bool topDown)
{
    QByteArray indices;
    for (int row = 0; row < image.height(); ++row) {
        const int y = topDown ? row : image.height() - 1 - row;
        indices += QByteArray(reinterpret_cast<const char*>(image.constScanLine(y)), image.width());
    }
    return indices;
}

// Leaves a freed block of nonzero bytes as large as an 8-bit `w` x `h` image where the heap
// serves the next image of that size from: an image left uninitialised shows it.
void soilHeap(int w, int h)
{
    QImage garbage(w, h, QImage::Format_Indexed8);
    garbage.fill(0xee);
}

// A 16 x 4 TGA (24-bit, no colour map): a format only a plugin reads, if one is installed.
QByteArray tga()
{
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    forged::put16(bytes, 12, 16);
    forged::put16(bytes, 14, 4);
    bytes[16] = 24;
    return bytes + QByteArray(16 * 4 * 3, char(50)) + QByteArray(8, '\0')
        + QByteArray("TRUEVISION-XFILE.\0", 18);
}

using forged::pngChunk;

// An 8-bit grey PNG of `w` x `h` pixels of nothing but its header, pixel and end chunks.
QByteArray barePng(int w, int h)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(w), header.data());
    qToBigEndian<quint32>(quint32(h), header.data() + 4);
    header[8] = 8;
    QByteArray rows;
    for (int y = 0; y < h; ++y)
        rows += '\0' + QByteArray(w, char(40 + y)); // no filter
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
}

// `png` with `chunks` before its end chunk (its last 12 bytes).
QByteArray withChunks(const QByteArray& png, const QByteArray& chunks)
{
    return png.left(png.size() - 12) + chunks + png.right(12);
}

// `png` with `chunks` before its image data.
QByteArray beforeData(const QByteArray& png, const QByteArray& chunks)
{
    return QByteArray(png).insert(png.indexOf("IDAT") - 4, chunks);
}

// `chunk` with a CRC that is not its own.
QByteArray withWrongCrc(QByteArray chunk)
{
    chunk[chunk.size() - 1] = char(chunk.at(chunk.size() - 1) ^ 1);
    return chunk;
}

// `count` compressed text chunks, zTXt and iTXt (with its compression flag) in turn, each of
// `inflated` bytes of text.
QByteArray compressedText(int count, int inflated)
{
    const QByteArray stream = qCompress(QByteArray(inflated, 'A'), 9).mid(4); // zlib's own
    QByteArray chunks;
    for (int i = 0; i < count; ++i) {
        const QByteArray keyword = "Comment" + QByteArray::number(i) + '\0';
        chunks += i % 2 == 0 ? pngChunk("zTXt", keyword + '\0' + stream)
                             : pngChunk("iTXt", keyword + QByteArray("\1\0\0\0", 4) + stream);
    }
    return chunks;
}

// A TIFF entry: its tag and `count` values of `type` (LONG unless given), `value` itself or
// where they lie.
struct TiffEntry
{
    quint16 tag;
    quint32 value;
    quint32 count = 1;
    quint16 type = 4;
};

// The bytes of a little-endian TIFF header and a directory of `entries` entries.
int tiffHeadSize(int entries)
{
    return 8 + 2 + entries * 12 + 4;
}

// A little-endian TIFF header and its one directory, of `entries` as given.
QByteArray tiffHead(const QVector<TiffEntry>& entries)
{
    QByteArray bytes(tiffHeadSize(entries.size()), '\0');
    bytes[0] = 'I';
    bytes[1] = 'I';
    forged::put16(bytes, 2, 42);
    forged::put32(bytes, 4, 8);
    forged::put16(bytes, 8, quint16(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const int at = 10 + 12 * i;
        forged::put16(bytes, at, entries.at(i).tag);
        forged::put16(bytes, at + 2, entries.at(i).type);
        forged::put32(bytes, at + 4, entries.at(i).count);
        forged::put32(bytes, at + 8, entries.at(i).value);
    }
    return bytes;
}

// The directory of an 8-bit grey TIFF of `w` x `h` pixels in one strip (or tile) of
// `dataSize` bytes, with `layout` besides (compression, rows per strip, tile sizes...), in the
// order of its tags; the strip's offset is left 0.
QVector<TiffEntry> grayTiffEntries(quint32 w, quint32 h, const QVector<TiffEntry>& layout,
                                   int dataSize, bool tiled)
{
    QVector<TiffEntry> entries = {{256, w}, {257, h}, {258, 8}, {262, 1}, {277, 1}};
    entries += layout;
    entries += {quint16(tiled ? 324 : 273), 0};
    entries += {quint16(tiled ? 325 : 279), quint32(dataSize)};
    std::sort(entries.begin(), entries.end(),
              [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return entries;
}

// A TIFF of the directory `entries`, in their order, and `data` after it, where each strip (or
// tile) offset of 0 points.
QByteArray tiffOf(QVector<TiffEntry> entries, const QByteArray& data)
{
    const int dataOffset = tiffHeadSize(entries.size());
    for (TiffEntry& entry : entries)
        if ((entry.tag == 273 || entry.tag == 324) && entry.value == 0)
            entry.value = quint32(dataOffset);
    return tiffHead(entries) + data;
}

// An 8-bit grey TIFF of `w` x `h` pixels whose one strip (or tile) is `data`, and whose
// directory holds `layout` besides (compression, rows per strip, tile sizes...).
QByteArray grayTiff(quint32 w, quint32 h, const QVector<TiffEntry>& layout, const QByteArray& data,
                    bool tiled)
{
    return tiffOf(grayTiffEntries(w, h, layout, data.size(), tiled), data);
}

// grayTiff's file whose directory gives the tag of `first` twice: `first` just before the
// entry grayTiff makes of it.
QByteArray tagTwiceTiff(quint32 w, quint32 h, const QVector<TiffEntry>& layout,
                        const QByteArray& data, bool tiled, const TiffEntry& first)
{
    QVector<TiffEntry> entries = grayTiffEntries(w, h, layout, data.size(), tiled);
    const auto same = std::find_if(entries.begin(), entries.end(), [&first](const TiffEntry& entry) {
        return entry.tag == first.tag;
    });
    entries.insert(same, first);
    return tiffOf(entries, data);
}

// `w` x `h` grey pixels deflated, as a TIFF strip or tile of that size holds them.
QByteArray deflated(int w, int h)
{
    QByteArray pixels(w * h, '\0');
    for (int i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 5);
    return qCompress(pixels, 9).mid(4);
}

// A JPEG segment of `marker` holding `data`.
QByteArray jpegSegment(quint8 marker, const QByteArray& data)
{
    QByteArray length(2, '\0');
    qToBigEndian<quint16>(quint16(data.size() + 2), length.data());
    return QByteArray(1, char(0xff)) + char(marker) + length + data;
}

// A colour JPEG of `w` x `h` pixels as Qt writes it, progressive (several scans) or not.
QByteArray colourJpeg(int w, int h, bool progressive)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(4 * x, 5 * y, 255 - 3 * x));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// `jpeg` with `segments` before its `scan`th scan (from 0).
QByteArray beforeScan(const QByteArray& jpeg, int scan, const QByteArray& segments)
{
    int at = jpeg.indexOf("\xff\xda");
    for (int i = 0; i < scan && at >= 0; ++i)
        at = jpeg.indexOf("\xff\xda", at + 2);
    return at < 0 ? QByteArray() : QByteArray(jpeg).insert(at, segments);
}

// Where the `scan`th scan's entropy-coded data (from 0) of `jpeg` starts, where its middle is
// (between two data bytes) and where the marker after it starts; all 0 where it has no such scan.
struct ScanData
{
    int start = 0;
    int middle = 0;
    int end = 0;
};

ScanData scanData(const QByteArray& jpeg, int scan)
{
    int at = jpeg.indexOf("\xff\xda");
    for (int i = 0; i < scan && at >= 0; ++i)
        at = jpeg.indexOf("\xff\xda", at + 2);
    if (at < 0)
        return {};
    ScanData data;
    data.start = at + 2 + quint8(jpeg.at(at + 2)) * 256 + quint8(jpeg.at(at + 3));
    for (data.end = data.start; data.end + 1 < jpeg.size(); ++data.end) {
        const quint8 code = quint8(jpeg.at(data.end + 1));
        if (quint8(jpeg.at(data.end)) == 0xff && code != 0 && (code < 0xd0 || code > 0xd7))
            break;
    }
    data.middle = (data.start + data.end) / 2;
    while (quint8(jpeg.at(data.middle - 1)) == 0xff)
        ++data.middle;
    return data;
}

// `jpeg` with `segments` in the middle of its `scan`th scan's entropy-coded data (from 0).
QByteArray insideScan(const QByteArray& jpeg, int scan, const QByteArray& segments)
{
    return QByteArray(jpeg).insert(scanData(jpeg, scan).middle, segments);
}

// `jpeg` with `segments` right after its `scan`th scan's entropy-coded data (from 0).
QByteArray afterScan(const QByteArray& jpeg, int scan, const QByteArray& segments)
{
    return QByteArray(jpeg).insert(scanData(jpeg, scan).end, segments);
}

// Bytes between segments that the decoder passes over: a comment or application segment whose
// length is below 2 (it reads its two length bytes only), a data byte 0xff 0x00 and other bytes
// before a marker.
QVector<QPair<QByteArray, QByteArray>> strayJpegBytes()
{
    return {{"a zero-length comment", QByteArray("\xff\xfe\0\0", 4)},
            {"a comment of length 1", QByteArray("\xff\xfe\0\1", 4)},
            {"a zero-length APP5", QByteArray("\xff\xe5\0\0", 4)},
            {"a data byte", QByteArray("\xff\0", 2)},
            {"stray bytes", QByteArray("ab\xff\0\xff\xff\0c", 8)}};
}

// An Exif segment whose one entry turns the image a quarter.
QByteArray exifSegment()
{
    const QByteArray orientation("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12); // SHORT 6
    return jpegSegment(0xe1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\x01", 16) + orientation
                                 + QByteArray(4, '\0'));
}

// An 8-bit grey TIFF of `w` x `h` pixels, a row a strip, whose strip tables hold `entries`
// values each, every one naming a real row.
QByteArray stripTableTiff(int w, int h, int entries)
{
    const int offsetsAt = tiffHeadSize(9);
    const int countsAt = offsetsAt + 4 * entries;
    const int rowsAt = countsAt + 4 * entries;
    QByteArray bytes = tiffHead({{256, quint32(w)}, {257, quint32(h)}, {258, 8}, {259, 1}, {262, 1},
                                 {273, quint32(offsetsAt), quint32(entries)}, {277, 1}, {278, 1},
                                 {279, quint32(countsAt), quint32(entries)}});
    bytes.resize(rowsAt);
    for (int i = 0; i < entries; ++i) {
        forged::put32(bytes, offsetsAt + 4 * i, quint32(rowsAt + (i % h) * w));
        forged::put32(bytes, countsAt + 4 * i, quint32(w));
    }
    QByteArray rows(w * h, '\0');
    for (int i = 0; i < rows.size(); ++i)
        rows[i] = char(i * 3);
    return bytes + rows;
}

// A little-endian TIFF laid out as tiffcp writes one: the header, `data`, the directory of
// `entries` in their order, and after it each of `values` in turn, where the first entry of its
// tag whose value is 0 points. A strip offset of 0 points at `data`.
QByteArray tiffcpLayout(QVector<TiffEntry> entries, const QByteArray& data,
                        const QVector<QPair<quint16, QByteArray>>& values)
{
    const int directory = 8 + data.size();
    QByteArray after;
    for (const auto& value : values) {
        const auto entry = std::find_if(entries.begin(), entries.end(), [&value](const TiffEntry& e) {
            return e.tag == value.first && e.value == 0;
        });
        entry->value = quint32(directory + tiffHeadSize(entries.size()) - 8 + after.size());
        after += value.second;
    }
    for (TiffEntry& entry : entries)
        if (entry.tag == 273 && entry.value == 0)
            entry.value = 8;
    QByteArray head = tiffHead(entries);
    forged::put32(head, 4, quint32(directory));
    return head.left(8) + data + head.mid(8) + after;
}

// 16-bit values as a TIFF of little-endian byte order holds them.
QByteArray shorts(const QVector<quint16>& values)
{
    QByteArray bytes(2 * values.size(), '\0');
    for (int i = 0; i < values.size(); ++i)
        forged::put16(bytes, 2 * i, values.at(i));
    return bytes;
}

// The entries of an uncompressed TIFF of 8 x 4 pixels of `samples` samples of `bits` bits as
// `photometric`, in one strip of `stripSize` bytes, with `more` besides, in the order of their
// tags; bits per sample of more than one sample lie outside the directory.
QVector<TiffEntry> tiffEntries(quint16 photometric, quint32 bits, quint32 samples, int stripSize,
                               const QVector<TiffEntry>& more)
{
    QVector<TiffEntry> entries = {{256, 8, 1, 3}, {257, 4, 1, 3}, {258, samples > 1 ? 0 : bits, samples, 3},
                                  {259, 1, 1, 3}, {262, photometric, 1, 3}, {273, 0},
                                  {277, samples, 1, 3}, {278, 4, 1, 3}, {279, quint32(stripSize)}};
    entries += more;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return entries;
}

// A palette TIFF of 8 x 4 pixels of `bits` bits (8 or 4), its colour map of greys after the
// directory as tiffcp writes it, and `after` past the colour map.
QByteArray paletteTiff(quint32 bits, const QVector<TiffEntry>& more = {},
                       const QVector<QPair<quint16, QByteArray>>& after = {})
{
    QByteArray strip(8 * 4 * int(bits) / 8, '\0');
    for (int i = 0; i < strip.size(); ++i)
        strip[i] = char(i * 7);
    QVector<quint16> map;
    for (int colour = 0; colour < 3; ++colour)
        for (int i = 0; i < 1 << bits; ++i)
            map.append(quint16(i * 65535 / ((1 << bits) - 1)));
    const quint32 count = 3u << bits;
    return tiffcpLayout(tiffEntries(3, bits, 1, strip.size(), QVector<TiffEntry>{{320, 0, count, 3}} + more),
                        strip, QVector<QPair<quint16, QByteArray>>{{320, shorts(map)}} + after);
}

// The integer types libtiff reads a number from, and the bytes a value of each takes.
const QPair<quint16, int> kTiffIntegers[] = {{1, 1}, {6, 1}, {3, 2},  {8, 2},
                                             {4, 4}, {9, 4}, {16, 8}, {17, 8}};

// `tiff` (little-endian) with the first entry of `tag` in its first directory, a SHORT or a LONG,
// given as a value of `type` (`width` bytes): `value`, or where that is -1 the entry's own. The
// value stays in the entry where it fits, else it is put at the end of the file.
QByteArray retyped(QByteArray tiff, quint16 tag, quint16 type, int width, qint64 value = -1)
{
    const int directory = int(qFromLittleEndian<quint32>(tiff.constData() + 4));
    const int entries = qFromLittleEndian<quint16>(tiff.constData() + directory);
    int at = directory + 2;
    while (at < directory + 2 + 12 * entries && qFromLittleEndian<quint16>(tiff.constData() + at) != tag)
        at += 12;
    if (value < 0)
        value = qFromLittleEndian<quint16>(tiff.constData() + at + 2) == 3
            ? qFromLittleEndian<quint16>(tiff.constData() + at + 8)
            : qFromLittleEndian<quint32>(tiff.constData() + at + 8);
    forged::put16(tiff, at + 2, type);
    if (width <= 4) {
        forged::put32(tiff, at + 8, 0);
        forged::putLittleEndian(tiff, at + 8, quint32(value), width);
        return tiff;
    }
    if (tiff.size() % 2)
        tiff += '\0';
    forged::put32(tiff, at + 8, quint32(tiff.size()));
    QByteArray eight(8, '\0');
    qToLittleEndian<quint64>(quint64(value), eight.data());
    return tiff + eight;
}

// How an XBM's text is laid out: the type and name of its array, what follows each value but the
// last, how many values stand on a line and how lines end.
struct XbmLayout
{
    QByteArray type = "char";
    QByteArray name = "a";
    QByteArray separator = ",";
    int perLine = 15;
    QByteArray newline = "\n";
};

// Byte `i` of the XBM pictures below.
quint8 xbmByte(int i)
{
    return quint8(i * 37);
}

// An XBM of `w` x `h` pixels whose array holds `count` values, the text of each `value(i)`.
QByteArray xbmOf(int w, int h, const XbmLayout& layout, int count,
                 const std::function<QByteArray(int)>& value)
{
    const QByteArray& newline = layout.newline;
    QByteArray text = "#define " + layout.name + "_width " + QByteArray::number(w) + newline + "#define "
        + layout.name + "_height " + QByteArray::number(h) + newline + "static " + layout.type + ' '
        + layout.name + "_bits[] = {" + newline;
    for (int i = 0; i < count; ++i) {
        text += value(i);
        if (i + 1 < count)
            text += layout.separator;
        if ((i + 1) % layout.perLine == 0 || i + 1 == count)
            text += newline;
    }
    return text + "};" + newline;
}

// The bytes of an XBM of `w` x `h` pixels, each "0x" and two hex digits.
QByteArray xbmOf(int w, int h, const XbmLayout& layout = {})
{
    return xbmOf(w, h, layout, (w + 7) / 8 * h,
                 [](int i) { return "0x" + QByteArray::number(0x100 + xbmByte(i), 16).right(2); });
}

// The picture those bytes hold: bit k of a row's byte j is its pixel 8j + k, black where set.
QImage xbmPicture(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    const int bytesPerRow = (size.width() + 7) / 8;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, (xbmByte(y * bytesPerRow + x / 8) >> (x % 8)) & 1 ? qRgb(0, 0, 0)
                                                                         : qRgb(255, 255, 255));
    return picture;
}

bool tiffReader()
{
    return QImageReader::supportedImageFormats().contains("tiff");
}

} // namespace

void TestImageIntake::refusesBeforeDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("sensor");
    QTest::addColumn<QSize>("set");
    QTest::addColumn<ImageIntake::Outcome>("outcome");
    QTest::addColumn<bool>("tellsLength"); // the header announces the file's length

    using O = ImageIntake::Outcome;
    const QSize any;
    const QByteArray goodBmp = encoded(grey(16, 4), "BMP");
    const QByteArray rgbBmp = encoded(grey(7, 3).convertToFormat(QImage::Format_RGB888), "BMP");
    const QByteArray pgm = encoded(grey(16, 4), "PGM");
    const QByteArray ppm = encoded(grey(5, 3).convertToFormat(QImage::Format_RGB32), "PPM");
    const QByteArray png = encoded(grey(16, 4), "PNG");

    QTest::newRow("8-bit BMP") << goodBmp << "a.bmp" << any << any << O::Read << true;
    QTest::newRow("24-bit BMP") << rgbBmp << "a.bmp" << any << any << O::Read << true;
    QTest::newRow("BMP of the sensor's size")
        << goodBmp << "a.bmp" << QSize(16, 4) << QSize(16, 4) << O::Read << true;
    QTest::newRow("BMP one row short") << cut(goodBmp, 16) << "a.bmp" << any << any << O::Truncated
                                       << true;
    QTest::newRow("BMP one byte short") << cut(rgbBmp, 1) << "a.bmp" << any << any << O::Truncated
                                        << true;
    QTest::newRow("BMP, other sensor")
        << goodBmp << "a.bmp" << QSize(16, 5) << any << O::WrongSize << true;
    QTest::newRow("BMP, other set size")
        << goodBmp << "a.bmp" << any << QSize(15, 4) << O::WrongSize << true;
    // 1,142 bytes that claim 16384 x 16384 pixels: refused from the header alone.
    const QByteArray huge = forged::bmp(16384, 16384, 0, QByteArray(64, char(9)));
    QTest::newRow("huge header") << huge << "huge.bmp" << any << any << O::Truncated << true;
    QTest::newRow("huge header, sensor known")
        << huge << "huge.bmp" << QSize(16, 4) << any << O::WrongSize << true;
    QTest::newRow("huge header, set size known")
        << huge << "huge.bmp" << any << QSize(16, 4) << O::WrongSize << true;
    QTest::newRow("bottom-up BMP one row short")
        << cut(forged::bmp(4, -2, 0, QByteArray(8, char(1))), 4) << "a.bmp" << any << any << O::Truncated
        << true;

    QTest::newRow("PGM") << pgm << "a.pgm" << any << any << O::Read << true;
    QTest::newRow("PGM one byte short") << cut(pgm, 1) << "a.pgm" << any << any << O::Truncated
                                        << true;
    QByteArray commented = "P5\n# made by hand\n4 # wide\n2\n255\n" + QByteArray(8, char(30));
    QTest::newRow("PGM with comments") << commented << "a.pgm" << any << any << O::Read << true;
    QTest::newRow("PGM with comments, short")
        << cut(commented, 3) << "a.pgm" << any << any << O::Truncated << true;
    QTest::newRow("PGM, other sensor")
        << pgm << "a.pgm" << QSize(4, 16) << any << O::WrongSize << true;
    QTest::newRow("PPM") << ppm << "a.ppm" << any << any << O::Read << true;
    QTest::newRow("PPM one pixel short") << cut(ppm, 3) << "a.ppm" << any << any << O::Truncated
                                         << true;
    QTest::newRow("text PGM") << QByteArray("P2 2 1 255 7 9\n") << "a.pgm" << any << any << O::Read
                              << false;

    QTest::newRow("TIFF one row short") << cut(tiff(6, 4), 6) << "a.tif" << any << any
                                        << O::Truncated << true;
    QTest::newRow("TIFF directory missing")
        << tiff(6, 4).left(20) << "a.tif" << any << any << O::Truncated << true;
    // So do the arrays outside the directory that the decoder cannot do without. Cut in them, a
    // palette TIFF decodes as the grey levels of its indices (of 4 bits, not at all), a colour
    // one not at all, and a YCbCr one with other colours.
    const QByteArray palette = paletteTiff(8);
    QTest::newRow("palette TIFF cut in its colour map")
        << cut(palette, 768) << "a.tif" << any << any << O::Truncated << true;
    QTest::newRow("palette TIFF cut before its colour map")
        << cut(palette, 1536 + 2) << "a.tif" << any << any << O::Truncated << true;
    QTest::newRow("4-bit palette TIFF cut in its colour map")
        << cut(paletteTiff(4), 24) << "a.tif" << any << any << O::Truncated << true;
    const QByteArray colours(8 * 4 * 3, char(90));
    const QVector<QPair<quint16, QByteArray>> perSample = {{258, shorts({8, 8, 8})}};
    QTest::newRow("RGB TIFF cut in its bits per sample")
        << cut(tiffcpLayout(tiffEntries(2, 8, 3, colours.size(), {}), colours, perSample), 3) << "a.tif"
        << any << any << O::Truncated << true;
    QByteArray references(6 * 8, '\0');
    for (int i = 0; i < 6; ++i) // 16, 235, 128, 240, 128, 240 over 1
        forged::put32(references, 8 * i, i == 0 ? 16 : i == 1 ? 235 : i % 2 == 0 ? 128 : 240),
            forged::put32(references, 8 * i + 4, 1);
    const QByteArray ycbcr = tiffcpLayout(
        tiffEntries(6, 8, 3, colours.size(), {{530, 0x10001, 2, 3}, {532, 0, 6, 5}}), colours,
        perSample + QVector<QPair<quint16, QByteArray>>{{532, references}});
    QTest::newRow("YCbCr TIFF cut in its reference black and white")
        << cut(ycbcr, 24) << "a.tif" << any << any << O::Truncated << true;
    QByteArray whitePoint(2 * 8, '\0');
    for (int i = 0; i < 4; ++i) // 0.3457, 0.3585
        forged::put32(whitePoint, 4 * i, i == 0 ? 3457 : i == 2 ? 3585 : 10000);
    const QByteArray lab =
        tiffcpLayout(tiffEntries(8, 8, 3, colours.size(), {{318, 0, 2, 5}}), colours,
                     perSample + QVector<QPair<quint16, QByteArray>>{{318, whitePoint}});
    QTest::newRow("CIELab TIFF cut in its white point")
        << cut(lab, 8) << "a.tif" << any << any << O::Truncated << true;
    // So do they where the photometric interpretation is given in any type libtiff reads it from
    // (those that fit in the entry); a palette file was read as the grey levels of its indices.
    for (const auto& integer : kTiffIntegers) {
        if (integer.second > 4)
            continue;
        const QByteArray type = " (type " + QByteArray::number(integer.first) + ")";
        QTest::newRow("palette TIFF cut in its colour map, photometric" + type)
            << cut(retyped(palette, 262, integer.first, integer.second), 768) << "a.tif" << any << any
            << O::Truncated << true;
        QTest::newRow("CIELab TIFF cut in its white point, photometric" + type)
            << cut(retyped(lab, 262, integer.first, integer.second), 8) << "a.tif" << any << any
            << O::Truncated << true;
        QTest::newRow("YCbCr TIFF cut in its references, photometric" + type)
            << cut(retyped(ycbcr, 262, integer.first, integer.second), 24) << "a.tif" << any << any
            << O::Truncated << true;
    }
    // A negative strip byte count, which libtiff refuses: unreadable, not said to be cut.
    QTest::newRow("palette TIFF of a negative strip byte count")
        << retyped(palette, 279, 9, 4, 0xffffffff) << "a.tif" << any << any << O::Unreadable << true;

    // Compressed data tells no length: the decoder has the last word.
    QTest::newRow("run-length BMP") << rle8Bmp(6, 3) << "a.bmp" << any << any << O::Read << false;
    QTest::newRow("PNG") << png << "a.png" << any << any << O::Read << false;
    QTest::newRow("PNG, other set size")
        << png << "a.png" << any << QSize(16, 5) << O::WrongSize << false;
    QTest::newRow("not an image") << QByteArray("hello") << "a.bmp" << any << any << O::Refused
                                  << false;

    // A GIF is as large as its logical screen, whatever its frames.
    QTest::newRow("GIF of the sensor's size")
        << forged::gif(16, 4) << "a.gif" << QSize(16, 4) << any << O::Read << false;
    QTest::newRow("GIF, other sensor")
        << forged::gif(16, 4) << "a.gif" << QSize(1, 1) << any << O::WrongSize << false;

    // Every info header size the decoder takes, bottom-up and top-down, at every depth: the
    // decoder reads 40, 64, 108 and 124 byte headers as such, any other as the old core header.
    const QSize sensor(13, 5);
    for (const quint32 info : {12u, 13u, 16u, 20u, 40u, 44u, 52u, 56u, 64u, 100u, 108u, 124u, 200u}) {
        for (const quint16 bits : {1, 4, 8, 16, 24, 32}) {
            for (const int direction : {1, -1}) {
                const QByteArray bytes =
                    forged::bmpWith(info, 13, 5 * direction, bits, 0, bmpRows(13, 5, bits));
                const QByteArray row = QByteArray::number(info) + "-byte header, " + QByteArray::number(bits)
                    + " bits, " + (direction > 0 ? "bottom-up" : "top-down");
                QTest::newRow(row) << bytes << "a.bmp" << sensor << any << O::Read << true;
                QTest::newRow(row + ", one byte short")
                    << cut(bytes, 1) << "a.bmp" << sensor << any << O::Truncated << true;
            }
        }
    }
    for (const quint32 info : {40u, 64u, 108u, 124u}) {
        for (const quint16 bits : {16, 32}) {
            const QByteArray bytes = forged::bmpWith(info, 13, -5, bits, 3, bmpRows(13, 5, bits));
            const QByteArray row = QByteArray::number(info) + "-byte header, " + QByteArray::number(bits)
                + " bits in bit fields, top-down";
            QTest::newRow(row) << bytes << "a.bmp" << sensor << any << O::Read << true;
            QTest::newRow(row + ", one byte short")
                << cut(bytes, 1) << "a.bmp" << sensor << any << O::Truncated << true;
        }
    }
    // 1280 x 1024 pixels of which the file holds 64 bytes.
    for (const quint32 info : {64u, 13u, 100u})
        QTest::newRow(QByteArray::number(info) + "-byte header, 64 of its pixel bytes")
            << forged::bmpWith(info, 1280, 1024, 8, 0, QByteArray(64, char(7))) << "a.bmp"
            << QSize(1280, 1024) << any << O::Truncated << true;
    QTest::newRow("run-length BMP, top-down")
        << topDownRunsBmp(6, 3, 8) << "a.bmp" << QSize(6, 3) << any << O::Read << false;
    QTest::newRow("4-bit run-length BMP, top-down")
        << topDownRunsBmp(6, 3, 4) << "a.bmp" << QSize(6, 3) << any << O::Read << false;
    QTest::newRow("run-length BMP, top-down, other sensor")
        << topDownRunsBmp(6, 3, 8) << "a.bmp" << QSize(6, 4) << any << O::WrongSize << false;

    // An XBM holds at least four characters ("0x00") for each of its bytes; one cut short lacks
    // them, one whose array closes early is whole.
    QTest::newRow("XBM") << forged::xbm(16, 4, 8) << "a.xbm" << QSize(16, 4) << any << O::Read << true;
    QTest::newRow("XBM, other sensor")
        << forged::xbm(16, 4, 8) << "a.xbm" << QSize(16, 5) << any << O::WrongSize << true;
    QTest::newRow("XBM missing bytes")
        << forged::xbm(64, 16, 2) << "a.xbm" << QSize(64, 16) << any << O::Refused << false;
    QTest::newRow("XBM cut in its bytes")
        << forged::xbm(64, 16, 128).left(300) << "a.xbm" << QSize(64, 16) << any << O::Truncated << true;

    // An icon's first image is decoded at its own size: it must be the directory's.
    const QByteArray icon = forged::ico(16, 4, forged::png(16, 4));
    QTest::newRow("ICO") << icon << "a.ico" << QSize(16, 4) << any << O::Read << true;
    QTest::newRow("ICO, other sensor") << icon << "a.ico" << QSize(16, 5) << any << O::WrongSize << true;
    QTest::newRow("ICO whose PNG is of another size")
        << forged::ico(16, 4, forged::png(32, 8)) << "a.ico" << QSize(16, 4) << any << O::Unreadable
        << true;
    QTest::newRow("ICO whose PNG is of another size, no sensor")
        << forged::ico(16, 4, forged::png(32, 8)) << "a.ico" << any << any << O::Unreadable << true;
    QTest::newRow("ICO cut short") << cut(icon, 5) << "a.ico" << QSize(16, 4) << any << O::Truncated
                                   << true;

    // More scans than any encoder writes: refused before the decoder goes over them.
    // A JPEG cut short decodes with its missing rows grey: refused by its missing end marker.
    const QByteArray jpeg = encoded(grey(16, 4), "JPG");
    QTest::newRow("JPEG") << jpeg << "a.jpg" << QSize(16, 4) << any << O::Read << false;
    QTest::newRow("JPEG without its end marker")
        << cut(jpeg, 2) << "a.jpg" << QSize(16, 4) << any << O::Truncated << false;
    QTest::newRow("JPEG cut in its scan")
        << cut(jpeg, 12) << "a.jpg" << QSize(16, 4) << any << O::Truncated << false;
    QTest::newRow("JPEG of 500 scans")
        << forged::jpegOfScans(16, 4, 500) << "a.jpg" << QSize(16, 4) << any << O::Read << false;
    QTest::newRow("JPEG of 501 scans")
        << forged::jpegOfScans(16, 4, 501) << "a.jpg" << QSize(16, 4) << any << O::Refused << false;
    QTest::newRow("JPEG of 20000 scans")
        << forged::jpegOfScans(16, 4, 20000) << "a.jpg" << QSize(16, 4) << any << O::Refused
        << false;

    // A format whose size the intake cannot read from its header is not decoded at all.
    QTest::newRow("TGA") << tga() << "a.tga" << QSize(16, 4) << any << O::Refused << false;
}

void TestImageIntake::refusesBeforeDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QSize, sensor);
    QFETCH(QSize, set);
    QFETCH(ImageIntake::Outcome, outcome);
    QFETCH(bool, tellsLength);

    QTemporaryDir folder;
    const QString path = written(folder, name, bytes);
    QVERIFY(!path.isEmpty());

    const ImageIntake::Result fromFile = ImageIntake::read(path, {sensor, set});
    QCOMPARE(fromFile.outcome, outcome);
    QCOMPARE(fromFile.image.isNull(), outcome != ImageIntake::Outcome::Read);
    QCOMPARE(fromFile.fileSize, qint64(bytes.size()));
    if (outcome == ImageIntake::Outcome::Read)
        QCOMPARE(fromFile.image.size(), fromFile.size);
    if (outcome == ImageIntake::Outcome::Truncated)
        QVERIFY(fromFile.announced > fromFile.fileSize || !fromFile.why.isEmpty());
    if (outcome == ImageIntake::Outcome::Refused || outcome == ImageIntake::Outcome::Truncated)
        QVERIFY(ImageIntake::refusalText(path, fromFile).startsWith("'" + path + "' "));
    else if (tellsLength && outcome == ImageIntake::Outcome::Read && name.endsWith(".xbm"))
        QVERIFY(fromFile.announced > 0 && fromFile.announced <= fromFile.fileSize); // at least
    else if (tellsLength && outcome == ImageIntake::Outcome::Read)
        QCOMPARE(fromFile.announced, qint64(bytes.size()));
    if (!tellsLength && outcome != ImageIntake::Outcome::Truncated)
        QCOMPARE(fromFile.announced, qint64(0));

    // The same from memory, as the fuzz targets read it.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ImageIntake::Result fromMemory = ImageIntake::read(&buffer, {sensor, set});
    QCOMPARE(fromMemory.outcome, outcome);
    QCOMPARE(fromMemory.announced, fromFile.announced);
    QCOMPARE(fromMemory.image, fromFile.image);
}

// A few hundred bytes whose header claims a huge image: refused with the claimed size before
// the decoder builds the image (which takes 256 MB to 1 GB of memory for these).
void TestImageIntake::hugeClaimsAreRefusedFromTheHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("claimed"); // invalid: none the intake believes
    QTest::addColumn<ImageIntake::Outcome>("outcome");
    using O = ImageIntake::Outcome;
    // The frame has the sensor's size: the screen's is the image's.
    QTest::newRow("GIF logical screen")
        << forged::gif(16000, 16000, 16, 4) << "huge.gif" << QSize(16000, 16000) << O::WrongSize;
    QTest::newRow("GIF logical screen, no suffix")
        << forged::gif(16000, 16000, 16, 4) << "huge" << QSize(16000, 16000) << O::WrongSize;
    // A screen height of 0: the frame's height counts.
    QTest::newRow("GIF logical screen without a height")
        << forged::gif(16000, 0, 16, 4) << "wide.gif" << QSize(16000, 4) << O::WrongSize;
    QTest::newRow("JPEG frame") << forged::jpeg(16384, 16384) << "huge.jpg" << QSize(16384, 16384)
                                << O::WrongSize;
    QTest::newRow("run-length BMP")
        << forged::rleBmp(16384, 16384) << "huge.bmp" << QSize(16384, 16384) << O::WrongSize;

    // Stored top-down, the decoder's own size query gives a negative height.
    const QByteArray pixel(4, '\1');
    const QByteArray endOfBitmap("\0\1", 2);
    const QSize huge(16384, 16384);
    for (const quint16 bits : {8, 24, 32}) {
        QTest::newRow(qPrintable(QString("top-down %1-bit BMP").arg(bits)))
            << forged::bmpWith(40, 16384, -16384, bits, 0, pixel) << "huge.bmp" << huge << O::WrongSize;
        QTest::newRow(qPrintable(QString("top-down %1-bit BMP, OS/2 2.x header").arg(bits)))
            << forged::bmpWith(64, 16384, -16384, bits, 0, pixel) << "huge.bmp" << huge << O::WrongSize;
    }
    QTest::newRow("top-down run-length BMP")
        << forged::bmpWith(40, 16384, -16384, 8, 1, endOfBitmap) << "huge.bmp" << huge << O::WrongSize;
    QTest::newRow("top-down 4-bit run-length BMP")
        << forged::bmpWith(40, 16384, -16384, 4, 2, endOfBitmap) << "huge.bmp" << huge << O::WrongSize;
    // Header sizes the decoder reads as the old core header.
    for (const quint32 info : {13u, 16u, 20u, 44u, 100u})
        QTest::newRow(qPrintable(QString("top-down BMP, %1-byte header").arg(info)))
            << forged::bmpWith(info, 16384, -16384, 32, 0, pixel) << "huge.bmp" << huge << O::WrongSize;
    // Its size query decodes the whole image.
    QTest::newRow("XBM") << forged::xbm(32767, 32767, 16) << "huge.xbm" << QSize(32767, 32767)
                         << O::WrongSize;
    QTest::newRow("XBM, no suffix") << forged::xbm(32767, 32767, 16) << "huge" << QSize(32767, 32767)
                                    << O::WrongSize;
    // The directory says the sensor's size, the embedded PNG decodes at its own.
    QTest::newRow("ICO holding a huge PNG")
        << forged::ico(16, 4, forged::pngClaiming(16384, 16384)) << "huge.ico" << QSize()
        << O::Unreadable;
    QTest::newRow("PNG") << forged::pngClaiming(16384, 16384) << "huge.png" << huge << O::WrongSize;
}

void TestImageIntake::hugeClaimsAreRefusedFromTheHeader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QSize, claimed);
    QFETCH(ImageIntake::Outcome, outcome);
    QVERIFY(bytes.size() < 2048);
    QTemporaryDir folder;
    const QString path = written(folder, name, bytes);
    QVERIFY(!path.isEmpty());
    const ImageIntake::Bounds sensor{QSize(16, 4), QSize()};

    const PeakMemory memory;
    const ImageIntake::Result fromFile = ImageIntake::read(path, sensor);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ImageIntake::Result fromMemory = ImageIntake::read(&buffer, sensor);
    QVERIFY2(memory.growth() < 64 * 1024 * 1024, qPrintable(QString::number(memory.growth())));

    for (const ImageIntake::Result& result : {fromFile, fromMemory}) {
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.size, claimed);
        QVERIFY(result.image.isNull());
    }
    buffer.seek(5);
    QCOMPARE(ImageIntake::announcedSize(&buffer), claimed);
    QCOMPARE(buffer.pos(), qint64(0));
}

// Run-length BMP codes and a GIF's LZW codes tell no length: they are walked to their end
// before anything is decoded, as are an XBM's bytes. A file cut short decodes with its missing
// rows blank; a GIF's codes may go on making pixels past its frame for minutes.
void TestImageIntake::codesAreWalkedToTheirEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("sensor");
    QTest::addColumn<ImageIntake::Outcome>("outcome");
    QTest::addColumn<QString>("why");
    using O = ImageIntake::Outcome;
    const QString endOfBitmap = "ends before its end-of-bitmap code";
    for (const int bits : {8, 4}) {
        for (const bool topDown : {false, true}) {
            const QByteArray bytes = forged::runsBmp(40, bits, topDown);
            const QByteArray row = QByteArray::number(bits) + "-bit run-length BMP, "
                + (topDown ? "top-down" : "bottom-up");
            QTest::newRow(row) << bytes << QSize(62, 40) << O::Read << QString();
            QTest::newRow(row + ", cut at 60 %")
                << bytes.left(bytes.size() * 6 / 10) << QSize(62, 40) << O::Truncated << endOfBitmap;
            QTest::newRow(row + ", cut before its end-of-bitmap code")
                << cut(bytes, 2) << QSize(62, 40) << O::Truncated << endOfBitmap;
            QTest::newRow(row + ", cut in a run of pixels given one by one")
                << bytes.left(bytes.indexOf(QByteArray("\0\x31", 2), bytes.size() / 2) + 20) << QSize(62, 40)
                << O::Truncated << endOfBitmap;
        }
    }
    // Its rows run out where the bitmap does: no end-of-bitmap code needed.
    QTest::newRow("run-length BMP ending with its last row")
        << forged::bmp(3, 2, 1, QByteArray("\3\1\0\0\3\2\0\0", 8)) << QSize(3, 2) << O::Read << QString();
    QTest::newRow("run-length BMP ending in its last row")
        << forged::bmp(3, 2, 1, QByteArray("\3\1\0\0\3\2", 6)) << QSize(3, 2) << O::Truncated
        << endOfBitmap;

    // 128 x 96 pixels of many values: the table fills up and is cleared on the way.
    const QByteArray gif = forged::greyGif(128, 96);
    const QSize size(128, 96);
    QByteArray pixels(8 * 6, char(1));
    for (int i = 0; i < pixels.size(); i += 5)
        pixels[i] = char(i % 4);
    const auto small = [](const QByteArray& values, bool endCode = true) {
        return forged::gifOf(8, 6, forged::lzw(values, 2, endCode), 2);
    };
    const QString frameEnd = "ends before the end of its first frame";
    const QString more = "holds image data that makes more pixels than its frame";
    QTest::newRow("GIF") << gif << size << O::Read << QString();
    QTest::newRow("GIF of four colours") << small(pixels) << QSize(8, 6) << O::Read << QString();
    // The decoder takes codes that end at the frame's end without the end code, and drops a
    // pixel made past the frame.
    QTest::newRow("GIF without its end code")
        << small(pixels, false) << QSize(8, 6) << O::Read << QString();
    QTest::newRow("GIF with a pixel more")
        << small(pixels + char(2)) << QSize(8, 6) << O::Read << QString();
    QTest::newRow("GIF with more than a row more")
        << small(pixels + QByteArray(9, char(2))) << QSize(8, 6) << O::Refused << more;
    QTest::newRow("GIF with a pixel less")
        << small(pixels.left(47)) << QSize(8, 6) << O::Refused
        << "holds image data that makes fewer pixels than its frame";
    QTest::newRow("GIF without its end code, a pixel less")
        << small(pixels.left(47), false) << QSize(8, 6) << O::Refused
        << "holds image data that makes fewer pixels than its frame";
    QByteArray after = gif;
    after.insert(after.size() - 2, QByteArray("\1\0", 2)); // one more sub-block
    QTest::newRow("GIF with data after its end code")
        << after << size << O::Refused << "holds image data after the end of its frame";
    // Clear code, 0, then 7 where the table's next entry is 6.
    forged::LzwCodes beyond(2);
    for (const int code : {4, 0, 7, 5})
        beyond.put(code);
    QTest::newRow("GIF with a code beyond the table")
        << forged::gifOf(1, 2, beyond.bytes(), 2) << QSize(1, 2) << O::Refused
        << "holds damaged image data";
    QByteArray wide = gif;
    forged::put16(wide, 13 + 768 + 5, 129);
    QTest::newRow("GIF whose frame is wider than its image")
        << wide << size << O::Refused << "has a frame larger than its image";
    QTest::newRow("GIF cut at 60 %") << gif.left(gif.size() * 6 / 10) << size << O::Truncated << frameEnd;
    QTest::newRow("GIF cut before its frame's empty sub-block")
        << cut(gif, 2) << size << O::Truncated << frameEnd;
    QTest::newRow("GIF cut before its frame") << gif.left(13 + 500) << size << O::Truncated << frameEnd;
    // 16.8 million pixels of 4096 x 4096 in 9 KB, before the codes run on: refused without the
    // 64 MB image.
    QTest::newRow("GIF whose codes run on past its frame")
        << forged::runawayGif(4096, 4096, 2100) << QSize(4096, 4096) << O::Refused << more;

    // Bytes the decoder passes over between a JPEG's segments do not end the walk over its
    // markers: a file cut short behind them is refused as truncated, one of more scans than any
    // encoder writes is refused, and a whole one is read.
    const QByteArray picture = colourJpeg(64, 48, false);
    const QByteArray scans = forged::jpegOfScans(16, 4, 501);
    const QString imageEnd = "ends before its end-of-image marker";
    const QString manyScans = "has more scans (501) than any encoder writes";
    for (const auto& stray : strayJpegBytes()) {
        const QByteArray behind = beforeScan(picture, 0, stray.second);
        const QString row = "JPEG behind " + stray.first;
        QTest::newRow(qPrintable(row)) << behind << QSize(64, 48) << O::Read << QString();
        QTest::newRow(qPrintable(row + ", cut in its scan"))
            << behind.left(scanData(behind, 0).middle) << QSize(64, 48) << O::Truncated << imageEnd;
        QTest::newRow(qPrintable(row + ", 501 scans"))
            << beforeScan(scans, 0, stray.second) << QSize(16, 4) << O::Refused << manyScans;
    }
    QTest::newRow("JPEG of 501 scans, a zero-length comment between two")
        << beforeScan(scans, 3, QByteArray("\xff\xfe\0\0", 4)) << QSize(16, 4) << O::Refused
        << manyScans;

    // Cut before its first scan's data, a JPEG is truncated as well: cut in the last bytes of the
    // scan's header, the decoder makes up the file's end and gives a sequential image all grey.
    // Cut before each segment, in its marker, its length and its body, and in its last bytes.
    struct Headed
    {
        QString name;
        QByteArray bytes;
        QSize size;
    };
    const Headed headed[] = {{"JPEG", picture, QSize(64, 48)},
                             {"grey JPEG", encoded(grey(16, 4), "JPG"), QSize(16, 4)},
                             {"progressive JPEG", colourJpeg(64, 48, true), QSize(64, 48)}};
    for (const Headed& jpeg : headed) {
        const int dataStart = scanData(jpeg.bytes, 0).start;
        QVERIFY(dataStart > 0);
        for (int at = 2; at < dataStart;) {
            const quint8 code = quint8(jpeg.bytes.at(at + 1));
            const int end =
                at + 2 + quint8(jpeg.bytes.at(at + 2)) * 256 + quint8(jpeg.bytes.at(at + 3));
            const QString segment = QString("its 0x%1 segment at %2").arg(code, 2, 16).arg(at);
            const QVector<QPair<int, QString>> cuts = {
                {at, "before " + segment},
                {at + 1, "in the marker of " + segment},
                {at + 3, "in the length of " + segment},
                {(at + 4 + end) / 2, "in the middle of " + segment},
                {end - 3, "3 bytes before the end of " + segment},
                {end - 2, "2 bytes before the end of " + segment},
                {end - 1, "a byte before the end of " + segment}};
            for (const auto& cut : cuts)
                QTest::newRow(qPrintable(jpeg.name + " cut " + cut.second))
                    << jpeg.bytes.left(cut.first) << jpeg.size << O::Truncated << imageEnd;
            at = end;
        }
        QTest::newRow(qPrintable(jpeg.name + " cut before its first scan's data"))
            << jpeg.bytes.left(dataStart) << jpeg.size << O::Truncated << imageEnd;
    }
    // Only a file that ends before its end marker is cut: bytes after the marker stay unread, and a
    // segment whose length the decoder fails on, before or after a scan, leaves no image.
    QTest::newRow("JPEG with bytes after its end marker")
        << picture + "after\xff\xd8\xff" << QSize(64, 48) << O::Read << QString();
    const QByteArray noLength("\xff\xc4\0\0", 4);
    QTest::newRow("JPEG with a table of length 0 before its scan")
        << beforeScan(picture, 0, noLength) << QSize(64, 48) << O::Unreadable << QString();
    QTest::newRow("progressive JPEG with a table of length 0 after its first scan")
        << afterScan(colourJpeg(64, 48, true), 0, noLength) << QSize(64, 48) << O::Unreadable
        << QString();

    // An XBM cut after the least its size takes but before its last byte decodes with its missing
    // rows white. A whole one is read however its bytes are spaced.
    const QPair<const char*, XbmLayout> styles[] = {
        {"XBM as pbmtoxbm writes it", {}},
        {"XBM as ImageMagick writes it", {"char", "a", ", ", 12, "\n"}},
        {"XBM of tabs and CRLF", {"char", "a", ",\t", 7, "\r\n"}}};
    const QString lastRow = "ends before its last row";
    for (const auto& style : styles) {
        const QByteArray bytes = xbmOf(97, 61, style.second);
        const int last = bytes.lastIndexOf("0x");
        const QString row = style.first;
        QTest::newRow(qPrintable(row)) << bytes << QSize(97, 61) << O::Read << QString();
        QTest::newRow(qPrintable(row + ", cut at 90 %"))
            << bytes.left(bytes.size() * 9 / 10) << QSize(97, 61) << O::Truncated << lastRow;
        QTest::newRow(qPrintable(row + ", cut in its last byte"))
            << bytes.left(last + 3) << QSize(97, 61) << O::Truncated << lastRow;
        QTest::newRow(qPrintable(row + ", cut after its last byte"))
            << bytes.left(last + 4) << QSize(97, 61) << O::Read << QString();
    }

    // An XBM is read only where the decoder reads its bytes as the file writes them; a whole file
    // it would read otherwise is refused for the form it is in, one it fails on is unreadable, and
    // none of them is said to be cut.
    const QSize xbmSize(97, 61);
    const auto bytes = [](const QSize& s, const XbmLayout& layout,
                          const std::function<QByteArray(int)>& value) {
        return xbmOf(s.width(), s.height(), layout, (s.width() + 7) / 8 * s.height(), value);
    };
    const auto hex = [](int value, int digits) {
        return QByteArray::number(0x10000 + value, 16).right(digits);
    };

    const XbmLayout imageMagick{"char", "a", ", ", 12, "\n"};
    QTest::newRow("XBM, as ImageMagick writes it, upper-case digits")
        << bytes(xbmSize, imageMagick, [&hex](int i) { return "0x" + hex(xbmByte(i), 2).toUpper(); })
        << xbmSize << O::Read << QString();
    // The decoder reads a line 299 characters at a time: a line of 120 bytes has no byte across
    // the end of such a piece, one of 320 bytes has one, which the decoder passes over.
    const XbmLayout oneLine{"char", "a", ", ", 1 << 20, "\n"};
    QTest::newRow("XBM, one line of 718 characters")
        << xbmOf(16, 60, oneLine) << QSize(16, 60) << O::Read << QString();
    QTest::newRow("XBM, one line of 1918 characters")
        << xbmOf(16, 160, oneLine) << QSize(16, 160) << O::Refused
        << "has lines longer than the image reader reads whole (299 characters)";

    // X10 bitmaps, as pbmtoxbm -x10 writes them: the decoder reads a byte of each word.
    const QString x10 = "is an X10 bitmap (of 16-bit words), a form the image reader cannot read";
    const XbmLayout words{"short", "a", ",", 8, "\n"};
    const auto x10Of = [&words, &hex](int w, int h) {
        return xbmOf(w, h, words, (w + 15) / 16 * h,
                     [&hex](int i) { return "0x" + hex(xbmByte(i) << 8 | xbmByte(i + 1), 4); });
    };
    const QByteArray x10Bitmap = x10Of(97, 61);
    QTest::newRow("XBM, X10 bitmap") << x10Bitmap << xbmSize << O::Refused << x10;
    QTest::newRow("XBM, X10 bitmap of 15 x 9") << x10Of(15, 9) << QSize(15, 9) << O::Refused << x10;
    QTest::newRow("XBM, X10 bitmap, cut at 90 %")
        << cut(x10Bitmap, x10Bitmap.size() / 10) << xbmSize << O::Refused << x10;

    // A byte of one hex digit, as C's %#x and hex() write it where one is enough: the decoder
    // fails on it. Cut before it, the file is cut.
    const QByteArray oneDigit =
        bytes(xbmSize, {}, [](int i) { return "0x" + QByteArray::number(xbmByte(i), 16); });
    QTest::newRow("XBM, bytes of one hex digit") << oneDigit << xbmSize << O::Unreadable << QString();
    QTest::newRow("XBM, bytes of one hex digit, cut before the first")
        << oneDigit.left(oneDigit.indexOf("0x")) << xbmSize << O::Truncated << lastRow;

    // "0x" inside a name (as pbmtoxbm and ImageMagick name the array after the file): the decoder
    // takes a byte of it, and shifts the others by one.
    XbmLayout named;
    named.name = "dark_640x480";
    QTest::newRow("XBM, \"0x\" in the array's name")
        << xbmOf(97, 61, named) << xbmSize << O::Refused
        << "has \"0x\" inside the word \"dark_640x480_bits\", which the image reader takes for a byte";
    QTest::newRow("XBM, bytes written \"0X\"")
        << bytes(xbmSize, {},
                 [&hex](int i) { return QByteArray(i % 3 ? "0x" : "0X") + hex(xbmByte(i), 2); })
        << xbmSize << O::Refused << "holds bytes written \"0X\", which the image reader passes over";
    QTest::newRow("XBM, values of three hex digits")
        << bytes(xbmSize, {}, [&hex](int i) { return "0x" + hex(xbmByte(i), 3); }) << xbmSize
        << O::Refused << "holds values of more than two hex digits, which the image reader misreads";
    QByteArray hidden = xbmOf(97, 61);
    hidden[hidden.indexOf(",0x", hidden.indexOf("0x") + 200)] = '\0';
    QTest::newRow("XBM, a null character before a byte")
        << hidden << xbmSize << O::Refused
        << "holds a null character, after which the image reader passes over the bytes of its line";
    QTest::newRow("XBM, an array that closes before its last row")
        << xbmOf(97, 61, {}, 700, [&hex](int i) { return "0x" + hex(xbmByte(i), 2); }) << xbmSize
        << O::Refused << "holds fewer bytes than its size takes";
    QTest::newRow("XBM, an array of no bytes")
        << xbmOf(97, 61, {}, 0, {}) << xbmSize << O::Unreadable << QString();
}

void TestImageIntake::codesAreWalkedToTheirEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, sensor);
    QFETCH(ImageIntake::Outcome, outcome);
    QFETCH(QString, why);
    QTemporaryDir folder;
    const QString path = written(folder, "image", bytes);
    QVERIFY(!path.isEmpty());

    const PeakMemory memory;
    const ImageIntake::Result fromFile = ImageIntake::read(path, {sensor, QSize()});
    if (outcome != ImageIntake::Outcome::Read)
        QVERIFY2(memory.growth() < 16 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ImageIntake::Result fromMemory = ImageIntake::read(&buffer, {sensor, QSize()});
    for (const ImageIntake::Result& result : {fromFile, fromMemory}) {
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.why, why);
        QCOMPARE(result.image.isNull(), outcome != ImageIntake::Outcome::Read);
        QCOMPARE(result.image.size(), outcome == ImageIntake::Outcome::Read ? sensor : QSize(0, 0));
        if (!result.image.isNull() && bytes.startsWith("#define")) // an XBM of its picture
            QCOMPARE(result.image.convertToFormat(QImage::Format_RGB32), xbmPicture(sensor));
    }
    if (outcome == ImageIntake::Outcome::Truncated && fromFile.announced > fromFile.fileSize)
        QCOMPARE(ImageIntake::refusalText(path, fromFile),
                 QString("'%1' holds %2 bytes, its header announces %3: the file is truncated.")
                     .arg(path)
                     .arg(fromFile.fileSize)
                     .arg(fromFile.announced));
    else if (outcome == ImageIntake::Outcome::Truncated)
        QCOMPARE(ImageIntake::refusalText(path, fromFile),
                 QString("'%1' %2: the file is truncated.").arg(path, why));
    if (outcome == ImageIntake::Outcome::Refused)
        QCOMPARE(ImageIntake::refusalText(path, fromFile),
                 QString("'%1' %2: the image was not added.").arg(path, why));
}

// The pixels of a run-length BMP are what its codes give, and index 0 where they give none: the
// image reader leaves those pixels as the heap held them. A run longer than its row is cut at
// the row's end; the reader instead goes on into the next row in memory, or reads the rest of a
// run of pixels given one by one as codes.
void TestImageIntake::runLengthPixelsComeFromTheFile_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<QByteArray>("codes");  // of a 6 x 3 image
    QTest::addColumn<QByteArray>("indices"); // its rows in the order they are stored
    const auto row = [](std::initializer_list<int> values) {
        QByteArray bytes;
        for (const int value : values)
            bytes += char(value);
        return bytes;
    };
    const QByteArray sevens(6, char(7));
    const QByteArray eights(6, char(8));
    const QByteArray nines(6, char(9));
    const QByteArray none(6, '\0');
    // Runs of one value and the codes that move on; the 4-bit runs alternate a value with itself.
    const QByteArray endOfBitmap("\0\1", 2);
    const QByteArray endOfLine("\0\0", 2);
    for (const int bits : {8, 4}) {
        const auto run = [bits](int count, int value) {
            return QByteArray(1, char(count)) + char(bits == 8 ? value : value * 0x11);
        };
        const QByteArray prefix = QByteArray::number(bits) + "-bit, ";
        QTest::newRow(prefix + "early end of bitmap")
            << bits << run(6, 7) + endOfLine + endOfBitmap << sevens + none + none;
        QTest::newRow(prefix + "end of bitmap in a row")
            << bits << run(6, 7) + endOfLine + run(2, 8) + endOfBitmap
            << sevens + row({8, 8, 0, 0, 0, 0}) + none;
        QTest::newRow(prefix + "early end of line")
            << bits << run(2, 7) + endOfLine + run(6, 8) + endOfLine + run(6, 9) + endOfBitmap
            << row({7, 7, 0, 0, 0, 0}) + eights + nines;
        QTest::newRow(prefix + "delta")
            << bits << run(1, 7) + QByteArray("\0\2\3\1", 4) + run(2, 8) + endOfLine + run(6, 9) + endOfLine
            << row({7, 0, 0, 0, 0, 0}) + row({0, 0, 0, 0, 8, 8}) + nines;
        QTest::newRow(prefix + "delta past the last row")
            << bits << run(6, 7) + endOfLine + QByteArray("\0\2\0\x09", 4) + run(3, 9) + endOfBitmap
            << sevens + none + row({9, 9, 9, 0, 0, 0});
        QTest::newRow(prefix + "run longer than its row")
            << bits << run(6, 7) + endOfLine + run(9, 8) + endOfLine + run(6, 9) + endOfBitmap
            << sevens + eights + nines;
    }
    // 10 pixels given one by one in a row of 6; the ones past the row read as an end-of-bitmap
    // code where the run is cut short.
    QTest::newRow("8-bit, pixels given one by one past their row")
        << 8 << QByteArray("\0\x0a\1\2\3\4\5\6\0\1\0\0", 12) + endOfLine + QByteArray("\6\x08", 2) + endOfLine
            + QByteArray("\6\x09", 2) + endOfBitmap
        << row({1, 2, 3, 4, 5, 6}) + eights + nines;
    // 12 in 6 bytes: cut to 6 pixels (3 bytes) and a byte of padding, the rest reads alike.
    QTest::newRow("4-bit, pixels given one by one past their row")
        << 4 << QByteArray("\0\x0c\x12\x34\x56\xab\0\1", 8) + endOfLine + QByteArray("\6\x88", 2) + endOfLine
            + QByteArray("\6\x99", 2) + endOfBitmap
        << row({1, 2, 3, 4, 5, 6}) + eights + nines;
}

void TestImageIntake::runLengthPixelsComeFromTheFile()
{
    QFETCH(int, bits);
    QFETCH(QByteArray, codes);
    QFETCH(QByteArray, indices);
    for (const bool topDown : {false, true}) {
        QByteArray bytes = forged::bmpWith(40, 6, topDown ? -3 : 3, quint16(bits), bits == 8 ? 1 : 2, codes);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const ImageIntake::Bounds bounds{QSize(6, 3), QSize()};
        soilHeap(6, 3);
        const ImageIntake::Result first = ImageIntake::read(&buffer, bounds);
        soilHeap(6, 3);
        const ImageIntake::Result second = ImageIntake::read(&buffer, bounds);
        QCOMPARE(first.outcome, ImageIntake::Outcome::Read);
        QCOMPARE(first.image.format(), QImage::Format_Indexed8);
        QCOMPARE(indicesOf(first.image, topDown), indices);
        QCOMPARE(second.image, first.image);
    }
}

// Where the codes set every pixel, the image is the one the image reader makes: the same
// pixels and colour table, whatever the header's kind, the row order or the colours it lists.
void TestImageIntake::completeRunLengthFilesReadAsBefore_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const int w = 13;
    const int h = 5;
    for (const int bits : {8, 4}) {
        // Each row: a run of 3, 5 pixels given one by one (padded), a run of 5.
        QByteArray codes;
        for (int y = 0; y < h; ++y) {
            codes += QByteArray(1, char(3)) + char(bits == 8 ? 20 + y : 0x3c + y);
            codes += QByteArray(1, '\0') + char(5);
            const QByteArray given = bits == 8 ? QByteArray("\x05\x50\xff\x01\x80\0", 6)
                                               : QByteArray("\x5f\x1e\xd0\0", 4);
            codes += given;
            codes += QByteArray(1, char(5)) + char(bits == 8 ? 200 - y : 0xa5 - y);
            codes += QByteArray("\0\0", 2);
        }
        for (const quint32 info : {40u, 64u, 108u, 124u}) {
            for (const bool topDown : {false, true}) {
                const QByteArray row = QByteArray::number(bits) + "-bit, " + QByteArray::number(info)
                    + "-byte header, " + (topDown ? "top-down" : "bottom-up");
                const QByteArray bytes = forged::bmpWith(info, w, topDown ? -h : h, quint16(bits),
                                                         bits == 8 ? 1 : 2, codes);
                QTest::newRow(row + ", ending with its last row") << bytes;
                QTest::newRow(row + ", end-of-bitmap code") << cut(bytes, 2) + QByteArray("\0\1", 2);
            }
        }
        QByteArray fewer = forged::bmpWith(40, w, h, quint16(bits), bits == 8 ? 1 : 2, codes);
        forged::put32(fewer, 46, 3); // colours in the table; the pixels use more
        QTest::newRow(QByteArray::number(bits) + "-bit, three colours") << fewer;
    }
}

void TestImageIntake::completeRunLengthFilesReadAsBefore()
{
    QFETCH(QByteArray, bytes);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer, "bmp");
    const QImage decoded = reader.read();
    QVERIFY(!decoded.isNull());
    const ImageIntake::Result result = ImageIntake::read(&buffer, {});
    QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
    QCOMPARE(result.image.format(), decoded.format());
    QCOMPARE(result.image.size(), decoded.size());
    QCOMPARE(result.image.colorTable(), decoded.colorTable());
    QCOMPARE(indicesOf(result.image, false), indicesOf(decoded, false));
}

// Whether a TIFF decodes depends on the image plugins installed; its length is known anyway.
void TestImageIntake::completeTiffAnnouncesItsLength()
{
    QByteArray bytes = tiff(6, 4);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(ImageIntake::announcedLength(&buffer), qint64(bytes.size()));
    QCOMPARE(buffer.pos(), qint64(0));
    QVERIFY(ImageIntake::read(&buffer, {}).outcome != ImageIntake::Outcome::Truncated);

    // Strip tables are read a block at a time: the furthest strip is the last of 40000, whose
    // byte count runs a byte past the file's end.
    const int entries = 40000;
    QByteArray strips = stripTableTiff(64, 48, entries);
    const int last = tiffHeadSize(9) + 4 * (entries - 1);
    const quint32 offset = qFromLittleEndian<quint32>(strips.constData() + last);
    forged::put32(strips, last + 4 * entries, quint32(strips.size()) + 1 - offset);
    QBuffer stripBuffer(&strips);
    QVERIFY(stripBuffer.open(QIODevice::ReadOnly));
    QCOMPARE(ImageIntake::announcedLength(&stripBuffer), qint64(strips.size()) + 1);
    QCOMPARE(ImageIntake::read(&stripBuffer, {}).outcome, ImageIntake::Outcome::Truncated);
}

// A pipe would hold the window in open(2) for good, and a file far larger than any image of the
// sensor's size is not read into memory.
void TestImageIntake::onlyRegularFilesOfAnImagesSizeAreRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ImageIntake::Bounds bounds{QSize(64, 32), QSize()};
    const QString pipe = dir.filePath("dark.bmp");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ImageIntake::Result result = ImageIntake::read(pipe, bounds);
    QCOMPARE(result.outcome, ImageIntake::Outcome::NotRead);
    QCOMPARE(ImageIntake::refusalText(pipe, result),
             QString("'%1' is not a regular file.").arg(pipe));

    const QString huge = dir.filePath("bright.bmp");
    QByteArray bytes = encoded(grey(64, 32), "BMP");
    bytes.resize(int(ImageIntake::fileLimit(bounds) + 1));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    result = ImageIntake::read(huge, bounds);
    QCOMPARE(result.outcome, ImageIntake::Outcome::NotRead);
    QCOMPARE(ImageIntake::refusalText(huge, result),
             QString("'%1' holds %2 bytes, more than the %3 bytes read for an image of 64 x 32 "
                     "pixels (8 bytes a pixel and 16777216 bytes of metadata).")
                 .arg(huge)
                 .arg(ImageIntake::fileLimit(bounds) + 1)
                 .arg(ImageIntake::fileLimit(bounds)));

    bytes.resize(int(ImageIntake::fileLimit(bounds)));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QCOMPARE(ImageIntake::read(huge, bounds).outcome, ImageIntake::Outcome::Read);
}

// What a refused file's line says after its name, for formats and layouts the intake does not
// decode.
void TestImageIntake::refusalsSayWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("sensor");
    QTest::addColumn<QString>("why");

    const QString noFormat = "is of no image format the assistants read";
    QTest::newRow("TGA") << tga() << QSize(16, 4) << noFormat;
    QByteArray webp = "RIFF\0\0\0\0WEBPVP8L" + QByteArray(16, '\0');
    forged::put32(webp, 4, quint32(webp.size() - 8));
    QTest::newRow("WebP") << webp << QSize(16, 4) << noFormat;
    const QString bigTiff = "is a BigTIFF, which the assistants do not read";
    QTest::newRow("BigTIFF") << QByteArray("II+\0\x08\0\0\0\x10\0\0\0\0\0\0\0", 16) << QSize() << bigTiff;
    QTest::newRow("big-endian BigTIFF") << QByteArray("MM\0+\0\x08\0\0\0\0\0\0\0\0\0\x10", 16)
                                        << QSize() << bigTiff;
    if (!tiffReader())
        QTest::newRow("TIFF, no TIFF reader")
            << tiff(6, 4) << QSize(6, 4) << "is a TIFF image, and this system has no TIFF reader";

    // The decoder takes these two header sizes for the old core header, whose 16-bit width and
    // height they do not have.
    for (const int info : {52, 56}) {
        QByteArray bytes = forged::bmpWith(40, 13, 5, 8, 0, bmpRows(13, 5, 8));
        bytes.insert(14 + 40, QByteArray(info - 40, '\0')); // the colour masks
        forged::put32(bytes, 2, quint32(bytes.size()));
        forged::put32(bytes, 10, quint32(14 + info + 1024));
        forged::put32(bytes, 14, quint32(info));
        QTest::newRow(qPrintable(QString("%1-byte BMP header").arg(info)))
            << bytes << QSize(13, 5) << "has a header of a kind the image reader misreads";
    }

    QTest::newRow("JPEG of 501 scans") << forged::jpegOfScans(16, 4, 501) << QSize(16, 4)
                                       << "has more scans (501) than any encoder writes";

    // The decoder reads and keeps the whole palette before the first pixel.
    const auto xpm = [](int w, int h, int colours) {
        return "/* XPM */\nstatic char *x[] = {\n\"" + QByteArray::number(w) + ' ' + QByteArray::number(h)
            + ' ' + QByteArray::number(colours) + " 4\",\n\"AAAA c #000000\",\n};\n";
    };
    QTest::newRow("XPM of more colours than pixels")
        << xpm(16, 4, 65) << QSize(16, 4) << "declares more colours (65) than it has pixels";
    QTest::newRow("XPM of 2000000 colours")
        << xpm(2048, 2048, 2000000) << QSize(2048, 2048)
        << "declares more colours (2000000) than the assistants read (262144)";
    QTest::newRow("XPM of 262145 colours")
        << xpm(2048, 2048, 262145) << QSize(2048, 2048)
        << "declares more colours (262145) than the assistants read (262144)";

    // The decoder makes room for a whole tile, however small the image.
    const QByteArray tile = deflated(16, 16);
    QTest::newRow("TIFF of a huge tile")
        << grayTiff(256, 256, {{259, 8}, {322, 65536}, {323, 65536}}, tile, true) << QSize(256, 256)
        << "has tiles (65536 x 65536) larger than its image";
    QTest::newRow("TIFF of a tile longer than its image")
        << grayTiff(16, 16, {{259, 8}, {322, 16}, {323, 32}}, tile, true) << QSize(16, 16)
        << "has tiles (16 x 32) larger than its image";

    // The decoder takes a tag given twice from its first entry, of any type: a deflated 384 x 16
    // image whose width came first as 8257560 was decoded as 8257560 x 16.
    const QByteArray strip = deflated(384, 16);
    const QVector<TiffEntry> deflate = {{259, 8}, {278, 16}};
    const QSize stripSize(384, 16);
    const auto twice = [](quint16 tag) {
        return QString("gives the TIFF tag %1 more than once").arg(tag);
    };
    QTest::newRow("TIFF width given twice")
        << tagTwiceTiff(384, 16, deflate, strip, false, {256, 8257560}) << stripSize << twice(256);
    QTest::newRow("TIFF width given twice, the image's first")
        << tagTwiceTiff(8257560, 16, deflate, strip, false, {256, 384}) << stripSize << twice(256);
    QTest::newRow("TIFF width given twice, first as a signed number")
        << tagTwiceTiff(384, 16, deflate, strip, false, {256, 8257560, 1, 9}) << stripSize
        << twice(256);
    QTest::newRow("TIFF length given twice")
        << tagTwiceTiff(384, 16, deflate, strip, false, {257, 100000}) << stripSize << twice(257);
    QTest::newRow("TIFF compression given twice")
        << tagTwiceTiff(384, 16, deflate, strip, false, {259, 1}) << stripSize << twice(259);
    QTest::newRow("TIFF strip offsets given twice")
        << tagTwiceTiff(384, 16, deflate, strip, false, {273, 0x7ffffff0}) << stripSize << twice(273);
    QTest::newRow("TIFF strip byte counts given twice")
        << tagTwiceTiff(384, 16, deflate, strip, false, {279, 0x7ffffff0}) << stripSize << twice(279);
    const QVector<TiffEntry> tiles = {{259, 8}, {322, 16}, {323, 16}};
    QTest::newRow("TIFF tile width given twice")
        << tagTwiceTiff(16, 16, tiles, tile, true, {322, 65536}) << QSize(16, 16) << twice(322);
    QTest::newRow("TIFF tile length given twice")
        << tagTwiceTiff(16, 16, tiles, tile, true, {323, 65536}) << QSize(16, 16) << twice(323);
    QTest::newRow("TIFF tile offsets given twice")
        << tagTwiceTiff(16, 16, tiles, tile, true, {324, 0x7ffffff0}) << QSize(16, 16) << twice(324);
    QTest::newRow("TIFF tile byte counts given twice")
        << tagTwiceTiff(16, 16, tiles, tile, true, {325, 0x7ffffff0}) << QSize(16, 16) << twice(325);
}

void TestImageIntake::refusalsSayWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, sensor);
    QFETCH(QString, why);
    QTemporaryDir folder;
    const QString path = written(folder, "image", bytes);
    QVERIFY(!path.isEmpty());
    const PeakMemory memory;
    const ImageIntake::Result result = ImageIntake::read(path, {sensor, QSize()});
    QVERIFY2(memory.growth() < 32 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
    QCOMPARE(result.outcome, ImageIntake::Outcome::Refused);
    QCOMPARE(result.why, why);
    QCOMPARE(ImageIntake::refusalText(path, result),
             QString("'%1' %2: the image was not added.").arg(path, why));
    QVERIFY(result.image.isNull());
}

// A small PNG followed by 30 compressed text chunks of 2 MB text each (a few KB in the file): the
// decoder would inflate them all and keep the text with the image.
void TestImageIntake::compressedTextIsNotInflated()
{
    const QByteArray plain = encoded(grey(256, 256), "PNG");
    QByteArray bytes = withChunks(plain, compressedText(30, 2 << 20));
    QVERIFY(bytes.size() < 200 * 1024);
    const ImageIntake::Bounds sensor{QSize(256, 256), QSize()};
    QBuffer original(&bytes);
    QVERIFY(original.open(QIODevice::ReadOnly));

    const PeakMemory memory;
    const ImageIntake::Result result = ImageIntake::read(&original, sensor);
    QVERIFY2(memory.growth() < 16 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
    QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
    QVERIFY(result.image.textKeys().isEmpty());
    QCOMPARE(result.image, QImage::fromData(plain, "PNG"));
    QCOMPARE(original.data(), bytes); // the caller's bytes as they were

    // The same inside an icon, whose decoder hands its PNG to the PNG decoder.
    QByteArray icon = forged::ico(0, 0, bytes);
    QBuffer iconBuffer(&icon);
    QVERIFY(iconBuffer.open(QIODevice::ReadOnly));
    const PeakMemory iconMemory;
    const ImageIntake::Result fromIcon = ImageIntake::read(&iconBuffer, sensor);
    QVERIFY2(iconMemory.growth() < 16 * 1024 * 1024, qPrintable(QString::number(iconMemory.growth())));
    QCOMPARE(fromIcon.outcome, ImageIntake::Outcome::Read);
    QByteArray plainIcon = forged::ico(0, 0, plain);
    QBuffer plainBuffer(&plainIcon);
    QVERIFY(plainBuffer.open(QIODevice::ReadOnly));
    QCOMPARE(fromIcon.image, ImageIntake::read(&plainBuffer, sensor).image);
}

// Text, a colour profile and other metadata as image tools write them: the pixels decode as from
// the file whole.
void TestImageIntake::imagesWithMetadataReadAsBefore_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QImage texts = grey(37, 11);
    texts.setText("Description", "dark frame, lens cap on");
    texts.setText("Comment", QString(200, 'x')); // compressed when written
    texts.setText("Author", QString::fromUtf8("J\xc3\xb6rg")); // international text
    QTest::newRow("text") << encoded(texts, "PNG");
    QImage profiled(19, 7, QImage::Format_RGB32);
    profiled.fill(qRgb(10, 200, 30));
    profiled.setColorSpace(QColorSpace::AdobeRgb); // written as an ICC profile
    profiled.setText("Software", "line tool");
    QTest::newRow("colour profile") << encoded(profiled, "PNG");
    QImage deep(9, 5, QImage::Format_Grayscale16);
    deep.fill(Qt::gray);
    deep.setText("Title", QString(100, 'y'));
    QTest::newRow("16-bit") << encoded(deep, "PNG");
    QTest::newRow("text before the pixels")
        << withChunks(forged::png(8, 3), {}).insert(33, pngChunk("tEXt", QByteArray("Title\0dark", 10))).insert(
               33, compressedText(2, 100));
    QImage transparent = grey(13, 5);
    transparent.setColor(3, qRgba(30, 30, 30, 0)); // written as a transparency chunk
    QTest::newRow("palette with transparency") << encoded(transparent, "PNG");
    const QByteArray tools = pngChunk("gAMA", QByteArray("\0\0\xb1\x8f", 4))
        + pngChunk("cHRM", QByteArray(32, '\1')) + pngChunk("sRGB", QByteArray(1, '\0'))
        + pngChunk("sBIT", QByteArray(3, '\5')) + pngChunk("bKGD", QByteArray(6, '\x40'))
        + pngChunk("tIME", QByteArray(7, '\1')) + pngChunk("oFFs", QByteArray(9, '\0'))
        + pngChunk("sPLT", QByteArray("p\0\x08\1\2\3\4\0\1", 10))
        + pngChunk("eXIf", QByteArray("MM\0*\0\0\0\x08\0\0", 10)) + pngChunk("prVt", "private");
    const QByteArray colour = encoded(profiled, "PNG");
    QTest::newRow("chunks image tools write")
        << QByteArray(colour).insert(colour.indexOf("IDAT") - 4, tools);

    QImage described = QImage::fromData(colourJpeg(21, 9, false));
    described.setText("Description", "dark frame"); // written as a comment
    described.setColorSpace(QColorSpace::AdobeRgb);
    QTest::newRow("JPEG with text and a colour profile") << encoded(described, "JPEG");
    const QByteArray metadata = exifSegment() + jpegSegment(0xfe, "comment")
        + jpegSegment(0xed, "Photoshop 3.0") + jpegSegment(0xef, "private");
    QTest::newRow("progressive JPEG, metadata between its scans")
        << beforeScan(colourJpeg(21, 9, true), 1, metadata);
    // Without a JFIF segment the Adobe segment tells the decoder the colours are not transformed.
    const QByteArray jpeg = colourJpeg(21, 9, false);
    const int jfifEnd = 4 + quint8(jpeg.at(4)) * 256 + quint8(jpeg.at(5));
    QTest::newRow("JPEG whose Adobe segment tells no colour transform")
        << jpeg.left(2) + jpegSegment(0xee, QByteArray("Adobe\0\x64\0\0\0\0\0", 12)) + metadata
            + jpeg.mid(jfifEnd);
}

void TestImageIntake::imagesWithMetadataReadAsBefore()
{
    QFETCH(QByteArray, bytes);
    const QImage whole = QImage::fromData(bytes);
    QVERIFY(!whole.isNull());
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ImageIntake::Result result = ImageIntake::read(&buffer, {whole.size(), QSize()});
    QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
    QCOMPARE(result.image.format(), whole.format());
    QCOMPARE(result.image.colorTable(), whole.colorTable());
    const int row = (whole.width() * whole.depth() + 7) / 8;
    for (int y = 0; y < whole.height(); ++y)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(result.image.constScanLine(y)), row),
                 QByteArray(reinterpret_cast<const char*>(whole.constScanLine(y)), row));
}

// Whole chunks are dropped, nothing else; a PNG without any is not copied.
void TestImageIntake::metadataChunksAreDroppedWhole()
{
    const QByteArray plain = barePng(8, 3);
    QVERIFY(ImageMetadata::withoutMetadata(plain, "png").isSharedWith(plain));
    const QByteArray profile =
        pngChunk("iCCP", QByteArray("icc\0\0", 5) + qCompress(QByteArray(64, 'p')).mid(4));
    const QByteArray text = pngChunk("tEXt", QByteArray("Title\0dark", 10)) + compressedText(3, 50)
        + profile + pngChunk("tIME", QByteArray(7, '\1'))
        + pngChunk("sPLT", QByteArray("p\0\x08\1\2\3\4\0\1", 10))
        + pngChunk("eXIf", QByteArray("MM\0*\0\0\0\x08\0\0", 10))
        + pngChunk("gAMA", QByteArray("\0\1\x86\xa0", 4))
        + pngChunk("pHYs", QByteArray(9, '\1')) + pngChunk("prVt", "private");
    const QByteArray both = withChunks(plain, text).insert(33, text); // before and after the pixels
    QCOMPARE(ImageMetadata::withoutMetadata(both, "png"), plain);
    // The transparency chunk the decoder takes and critical chunks stay, known to the decoder or
    // not; so does what follows the end chunk.
    const QByteArray transparency = pngChunk("tRNS", QByteArray(2, '\0'));
    const QByteArray critical = pngChunk("CRIT", "critical");
    QCOMPARE(ImageMetadata::withoutMetadata(
                 withChunks(plain, text + critical).insert(33, transparency + text) + "tail", "png"),
             withChunks(plain, critical).insert(33, transparency) + "tail");
    // A chunk that runs past the file's end goes with all after it; the end chunk may lack its CRC.
    const QByteArray cutShort = both.left(33 + 20); // in the first text chunk
    QCOMPARE(ImageMetadata::withoutMetadata(cutShort, "png"), plain.left(33));
    const QByteArray noEnd = plain.left(plain.size() - 12);
    QCOMPARE(ImageMetadata::withoutMetadata(noEnd + QByteArray("\0\0\0\x70IDAT", 8), "png"), noEnd);
    QCOMPARE(ImageMetadata::withoutMetadata(noEnd + pngChunk("IDAT", "more") + text, "png"),
             noEnd + pngChunk("IDAT", "more"));
    const QByteArray noCrc = plain.left(plain.size() - 4);
    QVERIFY(ImageMetadata::withoutMetadata(noCrc, "png").isSharedWith(noCrc));
    // What the decoder fails on stays: a chunk whose type is not four letters, image data and a
    // palette after the image data whose CRC is wrong. With their own CRC they go, as ever.
    const QByteArray noLetters = pngChunk("tR\xff\xd8", "x");
    const QByteArray data = pngChunk("IDAT", "more");
    const QByteArray palette = pngChunk("PLTE", QByteArray(12, '\7'));
    const QByteArray wrong = withWrongCrc(data) + withWrongCrc(palette);
    QCOMPARE(ImageMetadata::withoutMetadata(
                 withChunks(plain, text + data + palette + data + palette + wrong + noLetters)
                     .insert(33, noLetters + text),
                 "png"),
             withChunks(plain, palette + wrong + noLetters).insert(33, noLetters));
    QVERIFY(ImageMetadata::withoutMetadata(both, "bmp").isSharedWith(both));

    // In an icon the PNG keeps its room, so that whatever follows keeps its place.
    const QByteArray icon = forged::ico(8, 3, both) + "after";
    const QByteArray fromIcon = ImageMetadata::withoutMetadata(icon, "ico");
    QCOMPARE(fromIcon.size(), icon.size());
    QCOMPARE(fromIcon.left(22 + plain.size()), icon.left(22) + plain);
    QCOMPARE(fromIcon.mid(22 + plain.size()),
             QByteArray(both.size() - plain.size(), '\0') + "after");
}

// Comment and application segments go whole, but JFIF's and Adobe's, before the frame and
// between scans alike; a JPEG without any is not copied.
void TestImageIntake::jpegSegmentsAreDroppedWhole()
{
    const QByteArray plain = colourJpeg(16, 8, true);
    QVERIFY(ImageMetadata::withoutMetadata(plain, "jpeg").isSharedWith(plain));
    QByteArray metadata;
    for (const quint8 marker : {0xe1, 0xe2, 0xe3, 0xeb, 0xec, 0xed, 0xef, 0xfe})
        metadata += jpegSegment(marker, "segment " + QByteArray::number(marker));
    QByteArray both = beforeScan(beforeScan(plain, 2, metadata), 0, exifSegment() + metadata);
    QCOMPARE(ImageMetadata::withoutMetadata(both, "jpeg"), plain);
    // Fill bytes before a marker go with its segment; so that the file stays as the decoder
    // walks it, what follows the end of the image stays too.
    both = beforeScan(plain, 1, QByteArray(3, char(0xff)) + metadata) + "tail";
    QCOMPARE(ImageMetadata::withoutMetadata(both, "jpeg"), plain + "tail");
    // Bytes the decoder passes over between segments stay; segments behind them go.
    for (const auto& stray : strayJpegBytes()) {
        const QByteArray& bytes = stray.second;
        const bool segment = bytes.startsWith('\xff') && quint8(bytes.at(1)) >= 0xe0;
        QCOMPARE(ImageMetadata::withoutMetadata(beforeScan(plain, 0, bytes + metadata), "jpeg"),
                 segment ? plain : beforeScan(plain, 0, bytes));
    }
    QCOMPARE(ImageMetadata::withoutMetadata(
                 beforeScan(plain, 2, QByteArray("\xff\xfe\0\0", 4) + metadata), "jpeg"),
             plain);
    const QByteArray adobe =
        beforeScan(plain, 0, jpegSegment(0xee, QByteArray("Adobe\0\x64\0\0\0\0\1", 12)));
    QVERIFY(ImageMetadata::withoutMetadata(adobe, "jpeg").isSharedWith(adobe));
    QVERIFY(ImageMetadata::withoutMetadata(both, "png").isSharedWith(both));
}

// A comment or application segment inside a scan's entropy-coded data ends the data for the
// decoder, which passes over the bytes after it: it stays, and the image is what the decoder
// makes of the file. Where the next marker follows it at once, it goes as any other.
void TestImageIntake::segmentsThatCutAScanShortStay_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("kept"); // what goes to the decoder
    const QByteArray picture = colourJpeg(64, 48, false);
    const QByteArray progressive = colourJpeg(64, 48, true);
    const QByteArray app5 = jpegSegment(0xe5, "app");
    const QByteArray comment = jpegSegment(0xfe, "comment");
    const QVector<QPair<QString, QByteArray>> segments = {
        {"APP5", app5},
        {"comment", comment},
        {"zero-length comment", QByteArray("\xff\xfe\0\0", 4)}};
    for (const auto& segment : segments) {
        const QByteArray inside = insideScan(picture, 0, segment.second);
        QTest::newRow(qPrintable(segment.first + " inside the scan")) << inside << inside;
    }
    QTest::newRow("Exif and a comment inside the second scan")
        << insideScan(progressive, 1, exifSegment() + comment)
        << insideScan(progressive, 1, comment);
    // After a scan's data: the APP5 goes, as the comment's marker follows it at once and ends the
    // data as well; the comment stays where a data byte, a restart marker, a code below 0xc0
    // (which the decoder passes over in a scan's data) or other bytes follow it.
    const QVector<QPair<QString, QByteArray>> after = {
        {"a data byte", QByteArray("\xff\0", 2)},
        {"a restart marker", QByteArray("\xff\xd0", 2)},
        {"code 0x01", QByteArray("\xff\x01", 2)},
        {"other bytes", "scan data"}};
    for (const auto& bytes : after)
        QTest::newRow(qPrintable("APP5 and a comment after a scan, then " + bytes.first))
            << afterScan(progressive, 1, app5 + comment + bytes.second)
            << afterScan(progressive, 1, comment + bytes.second);
    QTest::newRow("APP5 and a comment after a scan, then a marker")
        << afterScan(progressive, 1, app5 + comment) << progressive;
}

void TestImageIntake::segmentsThatCutAScanShortStay()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, kept);
    QTemporaryDir folder;
    const QString path = written(folder, "image.jpg", bytes);
    QVERIFY(!path.isEmpty());
    const QImage decoded = QImageReader(path, "jpeg").read();
    QVERIFY(!decoded.isNull());
    const ImageIntake::Result result = ImageIntake::read(path, {});
    QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
    QCOMPARE(result.image, decoded);
    QCOMPARE(ImageMetadata::withoutMetadata(bytes, "jpeg"), kept);
}

// Metadata the decoder would read and keep (a JPEG's comments kept as text, a PNG's suggested
// palette parsed entry by entry, a TIFF's strip tables of millions of entries): each file costs
// what its picture does, plus its own bytes, which are the caller's here.
void TestImageIntake::metadataCostsNoMoreThanItShows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("honest"); // the same picture without the metadata
    const QByteArray jpeg = colourJpeg(64, 48, false);
    const QByteArray comment = jpegSegment(0xfe, QByteArray(65533, 'c'));
    QTest::newRow("JPEG behind 250 comments") << jpeg.left(2) + comment.repeated(250) + jpeg.mid(2)
                                              << jpeg;
    QTest::newRow("JPEG behind a zero-length comment and 250 comments")
        << beforeScan(jpeg, 0, QByteArray("\xff\xfe\0\0", 4) + comment.repeated(250)) << jpeg;
    const QByteArray progressive = colourJpeg(64, 48, true);
    const QByteArray segments = exifSegment() + jpegSegment(0xe1, QByteArray(65533, 'x'))
        + jpegSegment(0xe2, "ICC_PROFILE\0\1\1" + QByteArray(65519, 'i')) + comment;
    QTest::newRow("progressive JPEG, Exif, profile and comments between its scans")
        << beforeScan(progressive, 1, segments.repeated(64)) << progressive;
    const QByteArray png = encoded(grey(64, 48), "PNG");
    const int pixels = png.indexOf("IDAT") - 4;
    const QByteArray entries = QByteArray("\1\2\3\4\0\1").repeated((16 << 20) / 6);
    const QByteArray palette = pngChunk("sPLT", "p\0\x08" + entries);
    QTest::newRow("PNG of a 16 MB suggested palette")
        << QByteArray(png).insert(pixels, palette) << png;
    QTest::newRow("PNG of 16 MB of Exif")
        << QByteArray(png).insert(pixels, pngChunk("eXIf", "MM\0*" + QByteArray(16 << 20, 'e')))
        << png;
    QTest::newRow("icon of a PNG of a 16 MB suggested palette")
        << forged::ico(64, 48, QByteArray(png).insert(pixels, palette)) << forged::ico(64, 48, png);
    QTest::newRow("TIFF of strip tables of 2 million entries")
        << stripTableTiff(64, 48, 2 << 20) << stripTableTiff(64, 48, 48);
}

void TestImageIntake::metadataCostsNoMoreThanItShows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, honest);
    if (bytes.startsWith("II") && !tiffReader())
        QSKIP("no TIFF reader");
    QBuffer honestBuffer(&honest);
    QVERIFY(honestBuffer.open(QIODevice::ReadOnly));
    const ImageIntake::Result plain = ImageIntake::read(&honestBuffer, {});
    QCOMPARE(plain.outcome, ImageIntake::Outcome::Read);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));

    const PeakMemory memory;
    const ImageIntake::Result result = ImageIntake::read(&buffer, {plain.size, QSize()});
    QVERIFY2(memory.growth() < 4 * 1024 * 1024, qPrintable(QString::number(memory.growth())));
    QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
    QCOMPARE(result.image, plain.image);
}

// libpng warns about each chunk it ignores, on the error output: a file of millions of them
// wrote millions of lines. None of them goes to the decoder, which reads the rest as it reads the
// whole file.
void TestImageIntake::chunksTheDecoderIgnoresAreNotPassedOn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const int n = 1000;
    const QByteArray greyPng = barePng(16, 4); // its first row is grey 40
    const QByteArray colourPng = encoded(grey(16, 4).convertToFormat(QImage::Format_RGB32), "PNG");
    QImage paletted = grey(16, 4);
    paletted.setColor(0, qRgb(200, 0, 0)); // a colour palette: not written as grey
    const QByteArray palettePng = encoded(paletted, "PNG");
    QImage translucent(16, 4, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 20, 30, 128));
    const QByteArray alphaPng = encoded(translucent, "PNG");
    const QByteArray greyTransparency = pngChunk("tRNS", QByteArray("\0\x28", 2));
    const QByteArray colourTransparency = pngChunk("tRNS", QByteArray("\0\x0a\0\x14\0\x1e", 6));
    const QByteArray paletteTransparency = pngChunk("tRNS", QByteArray(1, '\0'));
    const QByteArray wrongCrc = withWrongCrc(pngChunk("tRNS", QByteArray("\0\x29", 2)));

    const QByteArray greyAgain = beforeData(greyPng, greyTransparency.repeated(n));
    QTest::newRow("grey, transparency given again") << greyAgain;
    QTest::newRow("colour, transparency given again")
        << beforeData(colourPng, colourTransparency.repeated(n));
    QTest::newRow("palette, transparency given again")
        << beforeData(palettePng, paletteTransparency.repeated(n));
    QTest::newRow("palette, transparency before the palette")
        << beforeData(palettePng, paletteTransparency).insert(33, paletteTransparency.repeated(n));
    QTest::newRow("transparency after the image data")
        << withChunks(greyPng, greyTransparency.repeated(n));
    QTest::newRow("transparency of a wrong length, then of the right one")
        << beforeData(greyPng, pngChunk("tRNS", QByteArray(3, '\0')).repeated(n) + greyTransparency);
    QTest::newRow("transparency with a wrong CRC, then with the right one")
        << beforeData(greyPng, wrongCrc.repeated(n) + greyTransparency);
    QTest::newRow("transparency of an image with alpha")
        << beforeData(alphaPng, colourTransparency.repeated(n));
    QTest::newRow("image data after the image data has ended")
        << withChunks(greyPng, greyTransparency + pngChunk("IDAT", "more").repeated(n));
    QTest::newRow("colour, palette after the image data")
        << withChunks(colourPng, pngChunk("PLTE", QByteArray(12, '\7')).repeated(n));
    QTest::newRow("icon, transparency given again") << forged::ico(16, 4, greyAgain);
    // Image data that a text chunk parts: the decoder does not join what lies on either side.
    const int data = greyPng.indexOf("IDAT") - 4;
    const QByteArray stream =
        greyPng.mid(data + 8, int(qFromBigEndian<quint32>(greyPng.constData() + data)));
    const QByteArray text = pngChunk("tEXt", QByteArray("Title\0dark", 10));
    QTest::newRow("image data parted by a text chunk")
        << greyPng.left(data) + pngChunk("IDAT", stream.left(8)) + text
            + pngChunk("IDAT", stream.mid(8)) + pngChunk("IEND", {});

    // What the decoder fails on stays for it to fail on: the file is unreadable to the intake as
    // it is to the decoder. A chunk's type must be four ASCII letters...
    const QByteArray noLetters = beforeData(greyPng, pngChunk("tR\xff\xd8", "x"));
    QTest::newRow("type of no letters before the image data") << noLetters;
    for (const char* type : {"pr@t", "pr[t", "pr`t", "pr{t", "prv0", "\xe1rvt"}) {
        const QString name = QString("type '%1' after the image data").arg(QLatin1String(type));
        QTest::newRow(qPrintable(name)) << withChunks(greyPng, text + pngChunk(type, "x"));
    }
    QTest::newRow("icon, type of no letters before the image data")
        << forged::ico(16, 4, noLetters);
    // ...and the CRC of a critical chunk ignored after the image data right.
    const QByteArray late = pngChunk("IDAT", "more");
    QTest::newRow("image data after a text chunk after the image data")
        << withChunks(greyPng, text + late.repeated(n));
    QTest::newRow("image data after a text chunk after the image data, with a wrong CRC")
        << withChunks(greyPng, text + withWrongCrc(late));
    QTest::newRow("image data after a text chunk after the image data, the last with a wrong CRC")
        << withChunks(greyPng, text + late.repeated(n) + withWrongCrc(late));
    const QByteArray palette = pngChunk("PLTE", QByteArray(12, '\7'));
    QTest::newRow("colour, palettes after the image data, the last with a wrong CRC")
        << withChunks(colourPng, palette.repeated(n) + withWrongCrc(palette));
    QTest::newRow("icon, image data after the image data, the last with a wrong CRC")
        << forged::ico(16, 4, withChunks(greyPng, text + late.repeated(n) + withWrongCrc(late)));
}

void TestImageIntake::chunksTheDecoderIgnoresAreNotPassedOn()
{
    QFETCH(QByteArray, bytes);
    QImage whole;
    {
        DecoderMessages decoderSays; // a line a chunk
        whole = QImage::fromData(bytes);
        QVERIFY(decoderSays.lines().size() > 1 || whole.isNull());
    }
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    DecoderMessages messages;
    const ImageIntake::Result result = ImageIntake::read(&buffer, {QSize(16, 4), QSize()});
    const QStringList lines = messages.lines();
    // A warning about the first chunk ignored at most, and the error the decoder fails on.
    QVERIFY2(lines.size() <= (whole.isNull() ? 2 : 1),
             qPrintable(QString("%1 lines, the first: %2").arg(lines.size()).arg(lines.value(0))));
    QCOMPARE(result.outcome == ImageIntake::Outcome::Read, !whole.isNull());
    QCOMPARE(result.image, whole);
}

// TIFFs as writers lay them out read where a TIFF reader is installed, and are refused for the
// lack of one where none is.
void TestImageIntake::tiffsOfOrdinaryLayouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("one strip") << tiff(6, 4) << QSize(6, 4);
    const QByteArray pixels(6 * 4, char(77));
    // Rows per strip beyond the image's length: one strip, as many writers put it.
    QTest::newRow("rows per strip of 2^32 - 1")
        << grayTiff(6, 4, {{259, 1}, {278, 0xffffffffu}}, pixels, false) << QSize(6, 4);
    QTest::newRow("deflated strip")
        << grayTiff(6, 4, {{259, 8}, {278, 4}}, deflated(6, 4), false) << QSize(6, 4);
    QTest::newRow("tile of the image's size")
        << grayTiff(16, 16, {{259, 8}, {322, 16}, {323, 16}}, deflated(16, 16), true) << QSize(16, 16);
    QTest::newRow("tile over the image's edge, to the step of 16")
        << grayTiff(13, 5, {{259, 8}, {322, 16}, {323, 16}}, deflated(16, 16), true) << QSize(13, 5);
    // A tag the image's size and data do not depend on may come twice.
    QTest::newRow("resolution unit given twice")
        << tagTwiceTiff(6, 4, {{259, 1}, {296, 2, 1, 3}}, pixels, false, {296, 2, 1, 3})
        << QSize(6, 4);
    // What the decoder cannot do without lies outside the directory, and in the file; what it
    // reads for no pixel may be cut. Of a colour map given twice, it reads the first.
    QTest::newRow("palette, colour map after the directory") << paletteTiff(8) << QSize(8, 4);
    const QByteArray description = QByteArray("made by hand") + QByteArray(8, '\0');
    QTest::newRow("palette, cut in a description after its colour map")
        << cut(paletteTiff(8, {{270, 0, 20, 2}}, {{270, description}}), 10) << QSize(8, 4);
    QTest::newRow("palette, a second colour map past the end")
        << paletteTiff(8, {{320, 0x7ffffff0, 768, 3}}) << QSize(8, 4);
    QTest::newRow("grey, cut in a colour map it has no use for")
        << cut(tiffcpLayout(tiffEntries(1, 8, 1, 32, {{320, 0, 768, 3}}), QByteArray(32, char(60)),
                            {{320, shorts(QVector<quint16>(768, 0x8080))}}),
               768)
        << QSize(8, 4);
    // Each tag whose number the size, the strips and the arrays needed depend on, in every integer
    // type libtiff reads it from: a width of one byte was taken for none.
    const QByteArray palette = paletteTiff(8, {{284, 1, 1, 3}});
    const QByteArray tiled = grayTiff(16, 16, {{259, 8}, {322, 16}, {323, 16}}, deflated(16, 16), true);
    for (const auto& integer : kTiffIntegers) {
        for (const quint16 tag : {256, 257, 259, 262, 273, 279, 284})
            QTest::newRow(qPrintable(QString("palette, tag %1 of type %2").arg(tag).arg(integer.first)))
                << retyped(palette, tag, integer.first, integer.second) << QSize(8, 4);
        if (integer.second == 1) // the tile's offset and byte count do not fit in a byte
            continue;
        for (const quint16 tag : {322, 323, 324, 325})
            QTest::newRow(qPrintable(QString("tiled, tag %1 of type %2").arg(tag).arg(integer.first)))
                << retyped(tiled, tag, integer.first, integer.second) << QSize(16, 16);
    }
    if (!tiffReader())
        return;
    // As Qt writes them: uncompressed and LZW, palette, grey, 16-bit grey and colour.
    const QImage images[] = {grey(13, 5), grey(13, 5).convertToFormat(QImage::Format_Grayscale8),
                             grey(13, 5).convertToFormat(QImage::Format_Grayscale16),
                             grey(13, 5).convertToFormat(QImage::Format_RGB32)};
    for (const QImage& image : images) {
        for (const int compression : {0, 1}) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QImageWriter writer(&buffer, "tiff");
            writer.setCompression(compression);
            QVERIFY(writer.write(image));
            QTest::newRow(qPrintable(QString("written by Qt, format %1, compression %2")
                                         .arg(int(image.format()))
                                         .arg(compression)))
                << bytes << image.size();
        }
    }
}

void TestImageIntake::tiffsOfOrdinaryLayouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ImageIntake::Result result = ImageIntake::read(&buffer, {size, QSize()});
    if (tiffReader()) {
        QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
        QCOMPARE(result.image.size(), size);
    } else {
        QCOMPARE(result.outcome, ImageIntake::Outcome::Refused);
        QCOMPARE(result.why, QString("is a TIFF image, and this system has no TIFF reader"));
    }
}

// The same picture gets the same verdict in any format: a transparent colour or an alpha
// channel refuses it, as does colour of 16 bits a sample.
void TestImageIntake::transparentAndWideImagesAreRefusedAlike_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("nuc");
    QTest::addColumn<bool>("defectPixel");
    for (const verdicts::Verdict& verdict : verdicts::verdicts(QSize(16, 4)))
        QTest::newRow(qPrintable(verdict.name))
            << verdict.bytes << verdict.nuc << verdict.defectPixel;
}

void TestImageIntake::transparentAndWideImagesAreRefusedAlike()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, nuc);
    QFETCH(bool, defectPixel);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ImageIntake::Result result = ImageIntake::read(&buffer, {QSize(16, 4), QSize()});
    QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
    QCOMPARE(ImageIntake::takesFormat(result.image, true), nuc);
    QCOMPARE(ImageIntake::takesFormat(result.image, false), defectPixel);
}

// A grey PNG of 1, 2 or 4 bits is its grey levels, as one of 8 bits is, whatever the decoder
// made of it; a palette PNG of as few bits keeps its indices.
void TestImageIntake::greyPngsAreReadAsTheirGreyLevels_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("value");
    const QSize size(13, 3);
    const int grey8 = QImage::Format_Grayscale8;
    QTest::newRow("grey, 1 bit, black") << verdicts::greyPng(size, 1, 0) << grey8 << 0;
    QTest::newRow("grey, 1 bit, white") << verdicts::greyPng(size, 1, 1) << grey8 << 255;
    QTest::newRow("grey, 2 bits") << verdicts::greyPng(size, 2, 1) << grey8 << 85;
    QTest::newRow("grey, 4 bits") << verdicts::greyPng(size, 4, 6) << grey8 << 102;
    QTest::newRow("grey, 8 bits") << verdicts::greyPng(size, 8, 102) << grey8 << 102;
    QImage palette(size, QImage::Format_Indexed8);
    for (int i = 0; i < 16; ++i)
        palette.setColor(i, qRgb(17 * i, 17 * i, 17 * i));
    palette.fill(6);
    QTest::newRow("palette of 16 greys") << verdicts::encoded(palette, "PNG")
                                         << int(QImage::Format_Indexed8) << 6;
}

void TestImageIntake::greyPngsAreReadAsTheirGreyLevels()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(int, value);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const ImageIntake::Result result = ImageIntake::read(&buffer, {QSize(13, 3), QSize()});
    QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
    QCOMPARE(int(result.image.format()), format);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x)
            QCOMPARE(int(result.image.constScanLine(y)[x]), value);
}

// A plain PPM writes a sample as up to 4 characters with its separator, up to 6 at 16 bits: of
// bright samples it is larger than any other file of its image, and is read all the same.
void TestImageIntake::plainPpmsOfBrightSamplesAreRead_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("maximum");
    QTest::newRow("8-bit samples") << QSize(2400, 1800) << 255;
    QTest::newRow("16-bit samples") << QSize(1600, 1200) << 65535;
}

void TestImageIntake::plainPpmsOfBrightSamplesAreRead()
{
    QFETCH(QSize, size);
    QFETCH(int, maximum);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ImageIntake::Bounds bounds{size, QSize()};
    const QString path = written(dir, "bright.ppm", verdicts::plainPpm(size, maximum));
    QVERIFY(QFileInfo(path).size() > ImageIntake::fileLimit(bounds));
    const ImageIntake::Result result = ImageIntake::read(path, bounds);
    QCOMPARE(result.outcome, ImageIntake::Outcome::Read);
    QCOMPARE(result.image.size(), size);
    QCOMPARE(result.image.pixel(size.width() - 1, size.height() - 1), qRgb(255, 255, 255));
}

// A plain file is read up to the length of its samples as text; the line of one beyond names
// the bound it passed.
void TestImageIntake::plainFilesAreBoundByTheirSamples_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("perPixel");
    QTest::newRow("P3, 16-bit") << QByteArray("P3\n64 32\n65535\n") << 18;
    QTest::newRow("P3, 8-bit") << QByteArray("P3\n64 32\n255\n") << 12;
    QTest::newRow("P3, samples up to 1023") << QByteArray("P3 64 32 1023\n") << 15;
    QTest::newRow("P2, 16-bit, as any file") << QByteArray("P2\n64 32\n65535\n") << 8;
    QTest::newRow("P1, as any file") << QByteArray("P1\n64 32\n") << 8;
    QTest::newRow("P6, as any file") << QByteArray("P6\n64 32\n65535\n") << 8;
}

void TestImageIntake::plainFilesAreBoundByTheirSamples()
{
    QFETCH(QByteArray, head);
    QFETCH(int, perPixel);
    QBuffer buffer(&head);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(ImageIntake::bytesPerPixel(ImageHeader::read(&buffer)), perPixel);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const ImageIntake::Bounds bounds{QSize(64, 32), QSize()};
    const qint64 limit = ImageIntake::fileLimit(bounds, perPixel);
    QByteArray bytes = head;
    bytes.append(int(limit + 1 - head.size()), '\n');
    const QString path = written(dir, "padded.pnm", bytes);
    const ImageIntake::Result result = ImageIntake::read(path, bounds);
    QCOMPARE(result.outcome, ImageIntake::Outcome::NotRead);
    QCOMPARE(ImageIntake::refusalText(path, result),
             QString("'%1' holds %2 bytes, more than the %3 bytes read for an image of 64 x 32 "
                     "pixels (%4 bytes a pixel and 16777216 bytes of metadata).")
                 .arg(path)
                 .arg(limit + 1)
                 .arg(limit)
                 .arg(perPixel));
    // One byte less is read (and found to hold no image).
    QVERIFY(QFile::resize(path, limit));
    QVERIFY(ImageIntake::read(path, bounds).outcome != ImageIntake::Outcome::NotRead);
}

QTEST_GUILESS_MAIN(TestImageIntake)
#include "tst_imageintake.moc"
