#include "imageheader.h"

#include "blockreader.h"
#include "bmpruns.h"
#include "gifcodes.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QPair>
#include <QVarLengthArray>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

namespace ImageHeader {

namespace {

constexpr qint64 kMaxLength = std::numeric_limits<qint64>::max();

// a + b * c without overflow: a length past any file when it would overflow.
qint64 lengthOf(qint64 a, qint64 b, qint64 c)
{
    if (a < 0 || b < 0 || c < 0)
        return kMaxLength;
    if (b != 0 && c > (kMaxLength - a) / b)
        return kMaxLength;
    return a + b * c;
}

QByteArray bytesAt(QIODevice* device, qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || !device->seek(offset))
        return {};
    return device->read(count);
}

// The same into `into`, whose memory a walk over many blocks uses again for each.
void bytesAt(QIODevice* device, qint64 offset, qint64 count, QByteArray* into)
{
    into->resize(0);
    if (offset < 0 || count < 0 || !device->seek(offset))
        return;
    into->resize(int(count));
    into->resize(int(qMax<qint64>(0, device->read(into->data(), count))));
}

quint64 littleEndian(const QByteArray& bytes, int at, int width)
{
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

quint64 bigEndian(const QByteArray& bytes, int at, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

bool isSpace(char c)
{
    return std::isspace(uchar(c)) != 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decoders refuse images of more pixels than this.
constexpr quint64 kMostPixels = 16384ull * 16384ull;

// The PNG file signature.
const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

} // namespace

QSize sizeOf(quint64 width, quint64 height)
{
    constexpr quint64 kLargest = quint64(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > kLargest || height > kLargest)
        return {};
    return QSize(int(width), int(height));
}

// The decoder reads the 40, 64 (of which it takes the first 40 bytes), 108 and 124 byte info
// headers as such and any other size as the old core header, whose width and height are signed
// 16-bit numbers; a negative height stores the rows top-down. The colour table follows the
// header (and the bit field masks of a header shorter than 108 bytes) with entries of 3 bytes
// after a 12 byte header, 4 after any other; the rows start there or at the file header's
// offset, whichever is later.
Header bmp(QIODevice* device)
{
    Header header;
    header.format = "bmp";
    const QByteArray bytes = bytesAt(device, 0, 14 + 124);
    if (bytes.size() < 18)
        return header;
    const qint64 offset = qint32(littleEndian(bytes, 10, 4));
    const qint32 infoSize = qint32(littleEndian(bytes, 14, 4));
    const bool info = infoSize == 40 || infoSize == 64 || infoSize == 108 || infoSize == 124;
    const int headerEnd = info ? 14 + (infoSize == 64 ? 40 : infoSize) : 14 + 12;
    if (bytes.size() < headerEnd)
        return header;

    qint64 width = 0;
    qint64 height = 0;
    quint32 planes = 0;
    quint32 bits = 0;
    qint32 compression = 0;
    qint64 coloursUsed = 0;
    if (info) {
        width = qint32(littleEndian(bytes, 18, 4));
        height = qint32(littleEndian(bytes, 22, 4));
        planes = littleEndian(bytes, 26, 2);
        bits = littleEndian(bytes, 28, 2);
        compression = qint32(littleEndian(bytes, 30, 4));
        coloursUsed = qint32(littleEndian(bytes, 46, 4));
    } else {
        width = qint16(littleEndian(bytes, 18, 2));
        height = qint16(littleEndian(bytes, 20, 2));
        planes = littleEndian(bytes, 22, 2);
        bits = littleEndian(bytes, 24, 2);
    }
    const bool depth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    const bool runs = (bits == 8 && compression == 1) || (bits == 4 && compression == 2);
    const bool fields = (bits == 16 || bits == 32) && compression == 3;
    if (!depth || planes != 1 || !(compression == 0 || runs || fields)) {
        if (infoSize == 52 || infoSize == 56) // taken for the old core header, whose fields it lacks
            header.refusal = QCoreApplication::translate(
                "ImageHeader", "has a header of a kind the image reader misreads");
        return header;
    }
    const qint64 rows = std::llabs(height);
    if (width <= 0 || rows == 0 || rows > std::numeric_limits<qint32>::max()
        || quint64(width) * quint64(rows) > kMostPixels)
        return header;
    if (infoSize < 0) // where the decoder would look for the colour table is anyone's guess
        return header;

    qint64 tableEnd = 14 + qint64(infoSize);
    if (fields && infoSize < 108)
        tableEnd += 12;
    const qint64 colours = bits > 8 ? 0 : coloursUsed != 0 ? coloursUsed : qint64(1) << bits;
    if (bits <= 8 && (colours < 1 || colours > 256))
        return header;
    tableEnd += colours * (infoSize == 12 ? 3 : 4);
    header.size = sizeOf(width, rows);
    const qint64 dataStart = qMax(offset, tableEnd);
    if (runs) { // run-length data tells no length: its codes are walked to their end
        BmpRuns::Layout& layout = header.runs;
        layout.codes = dataStart;
        layout.table = 14 + qint64(infoSize);
        layout.colours = int(colours);
        layout.width = int(width);
        layout.rows = int(rows);
        layout.bits = int(bits);
        layout.topDown = height < 0;
        if (!BmpRuns::complete(device, layout))
            header.cut = QCoreApplication::translate("ImageHeader", "ends before its end-of-bitmap code");
        return header;
    }
    header.length = lengthOf(dataStart, (width * bits + 31) / 32 * 4, rows);
    return header;
}

// The header chunk comes first, as the decoder demands: size, bit depth, colour type.
Header png(QIODevice* device)
{
    Header header;
    header.format = "png";
    const QByteArray bytes = bytesAt(device, 0, 26);
    if (bytes.size() < 24 || !bytes.startsWith(kPngSignature) || bytes.mid(12, 4) != "IHDR")
        return header;
    header.size = sizeOf(bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4));
    header.fewGreyBits = bytes.size() == 26 && bytes.at(25) == 0 && quint8(bytes.at(24)) < 8;
    return header;
}

// The decoder draws a GIF's frames onto its logical screen, whatever size the frames have: the
// image is as large as the screen in each dimension that is not 0, and reaches the far edge of
// the first frame in a dimension that is. Its first frame is what the decoder decodes: its
// codes are walked to the end of its data.
Header gif(QIODevice* device)
{
    Header header;
    header.format = "gif";
    const QByteArray screen = bytesAt(device, 0, 13);
    if (screen.size() < 13)
        return header;
    const qint64 screenWidth = littleEndian(screen, 6, 2);
    const qint64 screenHeight = littleEndian(screen, 8, 2);
    if (screenWidth != 0 && screenHeight != 0)
        header.size = sizeOf(screenWidth, screenHeight);
    const quint8 flags = quint8(screen.at(10));
    BlockReader in(device, 13);
    const auto endsEarly = [&header]() {
        header.cut = QCoreApplication::translate("ImageHeader", "ends before the end of its first frame");
        return header;
    };
    if ((flags & 0x80) && !in.skip(3 * (qint64(2) << (flags & 7))))
        return endsEarly();
    const auto skipBlocks = [&in]() { // data blocks up to an empty one
        quint8 size = 0;
        do {
            if (!in.next(&size) || !in.skip(size))
                return false;
        } while (size != 0);
        return true;
    };
    quint8 introducer = 0;
    for (;;) {
        quint8 label = 0;
        if (!in.next(&introducer) || (introducer == '!' && !in.next(&label)))
            return endsEarly();
        if (introducer != '!')
            break;
        // The decoder reads the first block of a graphic control and of an application
        // extension whatever its size, an empty one too.
        quint8 size = 0;
        if ((label == 0xf9 || label == 0xff) && (!in.next(&size) || !in.skip(size)))
            return endsEarly();
        if (!skipBlocks())
            return endsEarly();
    }
    if (introducer != ',')
        return header; // the trailer, or no GIF block: no frame to decode

    quint8 descriptor[9];
    for (quint8& byte : descriptor)
        if (!in.next(&byte))
            return endsEarly();
    const auto word = [&descriptor](int at) { return qint64(descriptor[at] | descriptor[at + 1] << 8); };
    const qint64 width = screenWidth != 0 ? screenWidth : word(0) + word(4);
    const qint64 height = screenHeight != 0 ? screenHeight : word(2) + word(6);
    if (!header.size.isValid() && quint64(width) * quint64(height) < kMostPixels)
        header.size = sizeOf(width, height);
    if (!header.size.isValid())
        return header;
    const quint8 frameFlags = descriptor[8];
    if ((frameFlags & 0x80) && !in.skip(3 * (qint64(2) << (frameFlags & 7))))
        return endsEarly();
    // The decoder makes each pixel of the frame, those past the screen too: a frame of more
    // pixels than the image is no encoder's.
    const quint64 frameWidth = quint64(word(4));
    const quint64 framePixels = frameWidth * quint64(word(6));
    if (framePixels > quint64(width) * quint64(height)) {
        header.refusal = QCoreApplication::translate("ImageHeader", "has a frame larger than its image");
        return header;
    }
    // What is read from `in` has not been read from the device yet: it starts where `in` is.
    // Pixels made past the frame the decoder drops: up to a row of them is let pass.
    const char* refusal = nullptr;
    switch (GifCodes::walk(device, in.position(), framePixels, frameWidth)) {
    case GifCodes::Verdict::Whole:
        break;
    case GifCodes::Verdict::Cut:
        return endsEarly();
    case GifCodes::Verdict::More:
        refusal = QT_TRANSLATE_NOOP("ImageHeader", "holds image data that makes more pixels than its frame");
        break;
    case GifCodes::Verdict::Fewer:
        refusal = QT_TRANSLATE_NOOP("ImageHeader", "holds image data that makes fewer pixels than its frame");
        break;
    case GifCodes::Verdict::After:
        refusal = QT_TRANSLATE_NOOP("ImageHeader", "holds image data after the end of its frame");
        break;
    case GifCodes::Verdict::Damaged:
        refusal = QT_TRANSLATE_NOOP("ImageHeader", "holds damaged image data");
        break;
    }
    if (refusal)
        header.refusal = QCoreApplication::translate("ImageHeader", refusal);
    return header;
}

// The frame header gives the size. The markers are walked to the end of the image as libjpeg
// walks them, over the entropy-coded data of each scan, to count the scans: each one makes the
// decoder go over the whole image again.
namespace {

bool isRestart(quint8 code)
{
    return code >= 0xd0 && code <= 0xd7;
}

// Whether a marker of `code` ends a scan's entropy-coded data for the decoder. It passes over a
// restart marker, and over a code below 0xc0 too: it ends the data there only to pass over it
// to the next restart marker, or to fail on it.
bool endsScanData(quint8 code)
{
    return code >= 0xc0 && !isRestart(code);
}

// The code after the next 0xff and the fill bytes 0xff that follow it; the marker starts at that
// first 0xff, `start`. `skipped`: bytes other than 0xff came before it. False at the device's end.
bool nextCode(BlockReader& in, quint8* code, qint64* start, bool* skipped = nullptr)
{
    quint8 c = 0;
    bool other = false;
    do {
        if (!in.next(&c))
            return false;
        other = other || c != 0xff;
    } while (c != 0xff);
    *start = in.position() - 1;
    do {
        if (!in.next(&c))
            return false;
    } while (c == 0xff);
    *code = c;
    if (skipped)
        *skipped = other;
    return true;
}

// The next marker's code as the decoder looks for one between segments: any byte up to a 0xff is
// passed over, and so is 0xff 0x00 (a data byte where it stands in a scan); fill bytes 0xff
// before the code belong to the marker, which starts at `start`. `atOnce`: no byte was passed
// over before it. False at the device's end.
bool nextMarker(BlockReader& in, quint8* code, qint64* start, bool* atOnce)
{
    *atOnce = true;
    bool skipped = false;
    do {
        if (!nextCode(in, code, start, &skipped))
            return false;
        *atOnce = *atOnce && !skipped && *code != 0x00;
    } while (*code == 0x00);
    return true;
}

// The same at the end of a scan's entropy-coded data: the marker that ends it.
bool scanDataEnd(BlockReader& in, quint8* code, qint64* start)
{
    do {
        if (!nextCode(in, code, start))
            return false;
    } while (!endsScanData(*code));
    return true;
}

// How the walk over a JPEG's markers ended.
enum class JpegEnd {
    Image,   // at the end-of-image marker
    Cut,     // at the file's end, before that marker
    Damaged, // at a segment whose length the decoder fails on
};

// The walk over a JPEG's markers. The file is read in blocks, as the scans' data is walked byte
// by byte.
//
// Each segment but a scan's header that lies within the file and that it can do without goes to
// `segment`. Between segments that is any: the decoder looks for the next marker from its end as
// it would from its start. A segment whose marker ends a scan's data goes only where the next
// marker follows it at once and ends the data as well: else the bytes after it, which the decoder
// passes over, would join the scan's data. The marker after one that goes takes its place at the
// data's end.
JpegEnd walkJpeg(QIODevice* device, Header& header, const JpegSegment& segment)
{
    BlockReader in(device, 2);
    bool sized = false;
    quint8 code = 0;
    qint64 start = 0; // where the marker's first 0xff is
    bool endedData = false; // `code` ended a scan's data
    struct Held
    {
        quint8 code = 0; // 0: none
        qint64 start = 0;
        qint64 end = 0;
    } held; // a segment after a scan's data, until the next marker tells whether it can go
    for (;;) {
        bool atOnce = false;
        if (!endedData && !nextMarker(in, &code, &start, &atOnce))
            return JpegEnd::Cut;
        bool afterData = endedData;
        endedData = false;
        if (held.code != 0) {
            if (atOnce && endsScanData(code) && segment(held.code, held.start, held.end))
                afterData = true;
            held = Held();
        }
        if (code == 0xd9) // end of image
            return JpegEnd::Image;
        if (code == 0x01 || (code >= 0xd0 && code <= 0xd8))
            continue;
        quint8 high = 0;
        quint8 low = 0;
        if (!in.next(&high) || !in.next(&low))
            return JpegEnd::Cut;
        qint64 length = high << 8 | low;
        // The decoder passes over a comment, application or line count segment by its length
        // alone, and over its length's two bytes where that is less than 2; it fails on any other
        // segment of such a length.
        const bool passedOver = code == 0xfe || (code >= 0xe0 && code <= 0xef) || code == 0xdc;
        if (length < 2 && !passedOver)
            return JpegEnd::Damaged;
        length = qMax<qint64>(length, 2);
        const qint64 end = in.position() + length - 2;
        const bool frame = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8
            && code != 0xcc;
        if (frame && !sized && header.scans == 0) {
            quint8 values[5];
            for (quint8& value : values)
                if (!in.next(&value))
                    return JpegEnd::Cut;
            header.size = sizeOf(quint64(values[3]) << 8 | values[4],
                                 quint64(values[1]) << 8 | values[2]);
            sized = true;
        }
        if (end < in.position()) // a frame header shorter than its values
            in = BlockReader(device, end);
        else if (!in.skip(end - in.position()))
            return JpegEnd::Cut;
        if (code == 0xda) {
            ++header.scans;
            if (!scanDataEnd(in, &code, &start))
                return JpegEnd::Cut;
            endedData = true;
        } else if (segment) {
            if (afterData)
                held = {code, start, end};
            else
                segment(code, start, end);
        }
    }
}

} // namespace

void jpegSegments(QIODevice* device, const JpegSegment& segment)
{
    Header header;
    if (bytesAt(device, 0, 2) == QByteArray("\xff\xd8", 2))
        walkJpeg(device, header, segment);
}

Header jpeg(QIODevice* device)
{
    Header header;
    header.format = "jpeg";
    if (bytesAt(device, 0, 2) != QByteArray("\xff\xd8", 2))
        return header;
    // A file that ends before its end-of-image marker is cut short, wherever it ends: the decoder
    // makes up the missing end and fills the rows it lacks with grey, all of them where the file
    // ends before a scan's data (even within the scan's header).
    if (walkJpeg(device, header, {}) == JpegEnd::Cut)
        header.cut = QCoreApplication::translate("ImageHeader", "ends before its end-of-image marker");
    // More scans than any encoder writes (libjpeg-turbo's own tools stop at this many): each one
    // makes the decoder go over the whole image again.
    constexpr int kMostScans = 500;
    if (header.scans > kMostScans)
        header.refusal = QCoreApplication::translate("ImageHeader",
                                                     "has more scans (%1) than any encoder writes")
                             .arg(header.scans);
    return header;
}

namespace {

// A number of the netpbm header as the decoder reads it: white space and comments before it,
// and the one character after it taken (with the rest of its line, if it starts a comment).
void skipLine(QIODevice* device)
{
    char c = 0;
    while (device->getChar(&c) && c != '\n') {
    }
}

qint64 pnmNumber(QIODevice* device, bool* ok)
{
    qint64 value = -1;
    char c = 0;
    while (device->getChar(&c)) {
        if (value >= 0) {
            if (isDigit(c)) {
                value = qMin<qint64>(value * 10 + (c - '0'), kMaxLength / 100);
                continue;
            }
            if (c == '#')
                skipLine(device);
            break;
        }
        if (isDigit(c))
            value = c - '0';
        else if (c == '#')
            skipLine(device);
        else if (!isSpace(c))
            break;
    }
    if (value < 0)
        *ok = false;
    return value;
}

} // namespace

Header pnm(QIODevice* device)
{
    Header header;
    const QByteArray magic = bytesAt(device, 0, 3);
    if (magic.size() < 3 || magic.at(0) != 'P' || magic.at(1) < '1' || magic.at(1) > '6'
        || !isSpace(magic.at(2)))
        return header;
    const char type = magic.at(1);
    header.format = (type == '1' || type == '4') ? "pbm" : (type == '2' || type == '5') ? "pgm" : "ppm";
    bool ok = true;
    const qint64 width = pnmNumber(device, &ok);
    const qint64 height = pnmNumber(device, &ok);
    const qint64 maximum = (type == '1' || type == '4') ? 1 : pnmNumber(device, &ok);
    if (!ok || width <= 0 || width > 32767 || height <= 0 || height > 32767 || maximum <= 0
        || maximum > 0xffff)
        return header;
    header.size = sizeOf(width, height);
    if (type < '4') { // text: no length to tell
        const int sample = QByteArray::number(maximum).size() + 1;
        header.textPerPixel = type == '3' ? 3 * sample : sample;
        return header;
    }
    const qint64 sample = maximum > 255 ? 2 : 1;
    const qint64 row = type == '4' ? (width + 7) / 8 : type == '5' ? width * sample : 3 * width * sample;
    header.length = lengthOf(device->pos(), row, height);
    return header;
}

namespace {

// A letter, digit or underscore, of which C names are made.
bool isNamePart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
}

// "#define <name> <number>": the number, or 0 where the line is none such.
int xbmDefine(const QByteArray& line)
{
    if (!line.startsWith("#define"))
        return 0;
    int at = 7;
    const auto run = [&line, &at](bool (*in)(char)) {
        const int start = at;
        while (at < line.size() && in(line.at(at)))
            ++at;
        return at > start;
    };
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto name = [](char c) { return isNamePart(c) || c == '.'; };
    if (!run(blank) || !run(name) || !run(blank) || at >= line.size() || !isDigit(line.at(at)))
        return 0;
    return line.mid(at).trimmed().toInt();
}

bool isHexDigit(char c)
{
    return uchar(c - '0') < 10 || uchar((c | 0x20) - 'a') < 6;
}

// The decoder reads an XBM a line at a time, in pieces of at most this many characters less one.
constexpr qint64 kXbmLine = 300;

// What the decoder makes of an XBM's data.
enum class XbmData {
    Picture, // every byte the image takes, each as the file writes it
    Cut,     // the file ends before those bytes, its array not closed: the rows missed are white
    Fails,   // the decoder fails: a byte of one hex digit, or none at all
    X10,     // an X10 bitmap's 16-bit words, of which the decoder reads one byte each
    Named,   // "0x" inside a word (the array's name, say), which the decoder takes for a byte
    Wide,    // a value of more than two hex digits, of which the decoder reads the first two
    UpperX,  // a byte written "0X", which the decoder passes over
    Split,   // a byte across the end of a piece of a long line, which the decoder passes over
    Hidden,  // a byte after a null character in its piece, which the decoder does not see
    Fewer,   // an array that closes before the bytes the image takes
};

// The pieces of an XBM's lines as the decoder reads them (each to its line's end, or of
// kXbmLine - 1 characters), from blocks read ahead, with a look at the next piece.
class XbmPieces
{
public:
    explicit XbmPieces(QIODevice* device) : device_(device) { nextEnd_ = pieceEnd(0); }

    // The next piece; false at the end of the file.
    bool next()
    {
        if (end_ > kBlock) { // what is done with goes
            block_.remove(0, int(end_));
            nextEnd_ -= end_;
            end_ = 0;
        }
        start_ = end_;
        end_ = nextEnd_;
        nextEnd_ = pieceEnd(end_);
        return end_ > start_;
    }
    const char* text() const { return block_.constData() + start_; }
    qint64 size() const { return end_ - start_; }
    // The character `at` of the file from the piece's start: past its end, of the next piece
    // where the line goes on there; '\0' where it does not.
    char at(qint64 at) const
    {
        if (at < size())
            return text()[at];
        const qint64 further = end_ + at - size();
        return goesOn() && further < nextEnd_ ? block_.at(int(further)) : '\0';
    }
    // Whether the piece's line goes on in the next piece.
    bool goesOn() const
    {
        return size() == kXbmLine - 1 && text()[size() - 1] != '\n' && nextEnd_ > end_;
    }
    // The word around `at` of the piece (up to 64 characters each way), as far as the piece and
    // the next one show it.
    QByteArray wordAt(qint64 at) const
    {
        qint64 start = at;
        while (start > 0 && isNamePart(text()[start - 1]) && at - start < 64)
            --start;
        qint64 end = at + 1;
        while (isNamePart(this->at(end)) && end - at < 64)
            ++end;
        QByteArray word;
        for (qint64 k = start; k < end; ++k)
            word += this->at(k);
        return word;
    }

private:
    static constexpr qint64 kBlock = 65536;

    // The end of the piece from `start`.
    qint64 pieceEnd(qint64 start)
    {
        while (block_.size() - start < kXbmLine - 1 && !ended_) {
            const QByteArray more = device_->read(kBlock);
            ended_ = more.isEmpty();
            block_ += more;
        }
        const qint64 most = qMin<qint64>(kXbmLine - 1, block_.size() - start);
        const void* line = std::memchr(block_.constData() + start, '\n', size_t(most));
        return line ? static_cast<const char*>(line) - block_.constData() + 1 : start + most;
    }

    QIODevice* device_;
    QByteArray block_;
    bool ended_ = false;
    qint64 start_ = 0;
    qint64 end_ = 0;
    qint64 nextEnd_ = 0;
};

// Where the word "short" stands alone in `text`, -1 where it does not.
qint64 shortAt(const char* text, qint64 size)
{
    const std::string_view piece(text, size_t(size));
    constexpr std::string_view word = "short";
    for (size_t at = piece.find(word); at != std::string_view::npos; at = piece.find(word, at + 1)) {
        const bool alone = (at == 0 || !isNamePart(piece[at - 1]))
            && (at + word.size() == piece.size() || !isNamePart(piece[at + word.size()]));
        if (alone)
            return qint64(at);
    }
    return -1;
}

// The data of an XBM from `device`'s position on, `bytes` bytes, read as the decoder reads it:
// in each piece of a line it finds the next lower-case "0x" before any null character and reads
// the two characters after it as hex digits, where all four lie in the piece; the rows it misses
// it leaves white. Beside it, the file's own values ("0x" or "0X" and a hex digit, starting a
// word) are found wherever they are, and the word "short" in the declaration before them.
// `word`: for Named, the word the decoder took a byte of.
XbmData xbmData(QIODevice* device, qint64 bytes, QByteArray* word)
{
    XbmPieces pieces(device);
    bool declaration = true; // before the first value
    bool seenAny = false;    // the decoder found a "0x"
    bool closed = false;     // a '}' after the last byte the decoder took
    qint64 taken = 0;
    char before = '\n';      // the character before the piece
    while (pieces.next()) {
        const char* text = pieces.text();
        const qint64 size = pieces.size();
        const void* null = std::memchr(text, '\0', size_t(size)); // the decoder's search ends there
        const qint64 seen = null ? static_cast<const char*>(null) - text : size;
        const qint64 x10 = declaration ? shortAt(text, size) : -1;
        qint64 last = -1; // where the decoder took its last byte in the piece
        for (qint64 i = 0; i < size; ++i) {
            if (text[i] != '0')
                continue;
            const char x = pieces.at(i + 1);
            if (x != 'x' && x != 'X')
                continue;
            const bool found = x == 'x' && i + 1 < seen;
            seenAny = seenAny || found;
            const bool inWord = isNamePart(i > 0 ? text[i - 1] : before);
            if (found && i + 3 < size) { // the decoder takes it
                if (!isHexDigit(text[i + 2]) || !isHexDigit(text[i + 3]))
                    return XbmData::Fails;
                if (declaration && x10 >= 0 && x10 < i)
                    return XbmData::X10;
                if (inWord) {
                    *word = pieces.wordAt(i);
                    return XbmData::Named;
                }
                declaration = false;
                if (isHexDigit(pieces.at(i + 4)))
                    return XbmData::Wide;
                if (++taken == bytes)
                    return XbmData::Picture;
                last = i++; // the search goes on after "0x"
                continue;
            }
            if (inWord || !isHexDigit(pieces.at(i + 2)))
                continue; // no value
            if (declaration && x10 >= 0 && x10 < i)
                return XbmData::X10;
            declaration = false;
            if (x == 'X')
                return XbmData::UpperX;
            if (i + 1 < size && !found)
                return XbmData::Hidden;
            if (pieces.goesOn())
                return XbmData::Split;
            // The file ends within the value.
        }
        if (declaration && x10 >= 0)
            return XbmData::X10;
        const char* from = last >= 0 ? text + last : text;
        if (std::memchr(from, '}', size_t(text + size - from)))
            closed = true;
        else if (last >= 0)
            closed = false;
        before = text[size - 1];
    }
    if (!closed)
        return XbmData::Cut;
    return seenAny ? XbmData::Fewer : XbmData::Fails;
}

} // namespace

// The decoder takes the width from the first line that starts with '#' (within 4 KB of lines
// shorter than 299 bytes) and the height from the line after it; each of the image's bytes is
// at least four characters ("0x00") after them, and a file cut short ends before the last. A
// whole file whose data the decoder would not read as its picture is refused for the form its
// data is in; one it fails on is left to it.
Header xbm(QIODevice* device)
{
    Header header;
    if (!device->seek(0))
        return header;
    char line[kXbmLine + 1];
    line[0] = '\0';
    qint64 count = 0;
    qint64 total = 0;
    while (line[0] != '#') {
        count = device->readLine(line, kXbmLine);
        if (count <= 0 || count >= kXbmLine - 1)
            return header;
        total += count;
        if (total >= 4096)
            return header;
    }
    line[count - 1] = '\0';
    const int width = xbmDefine(QByteArray(line));
    count = device->readLine(line, kXbmLine);
    if (count <= 0)
        return header;
    line[count - 1] = '\0';
    const int height = xbmDefine(QByteArray(line));
    if (width <= 0 || width > 32767 || height <= 0 || height > 32767)
        return header;
    header.format = "xbm";
    header.size = sizeOf(width, height);
    header.length = lengthOf(device->pos(), 4 * ((width + 7) / 8), height);
    const char* refusal = nullptr;
    QByteArray word;
    switch (xbmData(device, qint64((width + 7) / 8) * height, &word)) {
    case XbmData::Picture:
        return header;
    case XbmData::Cut:
        header.cut = QCoreApplication::translate("ImageHeader", "ends before its last row");
        return header;
    case XbmData::Fails:
        break;
    case XbmData::X10:
        refusal = QT_TRANSLATE_NOOP("ImageHeader",
                                    "is an X10 bitmap (of 16-bit words), a form the image reader "
                                    "cannot read");
        break;
    case XbmData::Named:
        header.length = 0;
        header.refusal = QCoreApplication::translate("ImageHeader",
                                                     "has \"0x\" inside the word \"%1\", which the "
                                                     "image reader takes for a byte")
                             .arg(QString::fromLatin1(word));
        return header;
    case XbmData::Wide:
        refusal = QT_TRANSLATE_NOOP("ImageHeader",
                                    "holds values of more than two hex digits, which the image "
                                    "reader misreads");
        break;
    case XbmData::UpperX:
        refusal = QT_TRANSLATE_NOOP("ImageHeader",
                                    "holds bytes written \"0X\", which the image reader passes over");
        break;
    case XbmData::Split:
        refusal = QT_TRANSLATE_NOOP("ImageHeader",
                                    "has lines longer than the image reader reads whole (299 "
                                    "characters)");
        break;
    case XbmData::Hidden:
        refusal = QT_TRANSLATE_NOOP("ImageHeader",
                                    "holds a null character, after which the image reader passes "
                                    "over the bytes of its line");
        break;
    case XbmData::Fewer:
        refusal = QT_TRANSLATE_NOOP("ImageHeader", "holds fewer bytes than its size takes");
        break;
    }
    // Whole as it is: no length it lacks.
    header.length = 0;
    if (refusal)
        header.refusal = QCoreApplication::translate("ImageHeader", refusal);
    return header;
}

namespace {

// Four times the colours of an image of every 16-bit grey value: at this many, decoding an image
// of 5120 x 5120 pixels takes a fifth more memory than with 65536 colours.
constexpr qint64 kMostXpmColours = 1 << 18;

} // namespace

// The first quoted string holds width, height, colours and characters per pixel.
Header xpm(QIODevice* device)
{
    Header header;
    header.format = "xpm";
    if (!device->seek(0))
        return header;
    char c = 0;
    while (device->getChar(&c) && c != '"') {
    }
    QByteArray values;
    while (device->getChar(&c) && c != '"') {
        if (values.size() > 200) // longer than any four numbers the decoder believes
            return header;
        values += c;
    }
    qint64 numbers[4] = {0, 0, 0, 0};
    int at = 0;
    for (qint64& number : numbers) {
        while (at < values.size() && isSpace(values.at(at)))
            ++at;
        bool negative = false;
        if (at < values.size() && (values.at(at) == '+' || values.at(at) == '-'))
            negative = values.at(at++) == '-';
        if (at >= values.size() || !isDigit(values.at(at)))
            return header;
        for (; at < values.size() && isDigit(values.at(at)); ++at)
            number = qMin<qint64>(number * 10 + (values.at(at) - '0'), 1 << 30);
        if (negative)
            number = -number;
    }
    const qint64 width = numbers[0];
    const qint64 height = numbers[1];
    const qint64 colours = numbers[2];
    if (width <= 0 || width > 32767 || height <= 0 || height > 32767 || colours <= 0
        || numbers[3] <= 0 || numbers[3] > 15)
        return header;
    header.size = sizeOf(width, height);
    // The decoder reads and keeps every colour the palette declares before the first pixel.
    if (colours > width * height)
        header.refusal = QCoreApplication::translate("ImageHeader",
                                                     "declares more colours (%1) than it has pixels")
                             .arg(colours);
    else if (colours > kMostXpmColours)
        header.refusal = QCoreApplication::translate("ImageHeader",
                                                     "declares more colours (%1) than the assistants "
                                                     "read (%2)")
                             .arg(colours)
                             .arg(kMostXpmColours);
    return header;
}

// The decoder reads the directory's first image: an embedded PNG at the PNG's own size, an
// embedded bitmap at the directory's size (where the directory says 0, at the bitmap's). Both
// must agree; the image data lies within the file.
Header ico(QIODevice* device)
{
    Header header;
    const QByteArray directory = bytesAt(device, 0, 6 + 16);
    if (directory.size() < 22)
        return header;
    const quint32 type = littleEndian(directory, 2, 2);
    if (littleEndian(directory, 0, 2) != 0 || (type != 1 && type != 2)
        || littleEndian(directory, 4, 2) == 0)
        return header;
    header.format = type == 1 ? "ico" : "cur";
    const qint64 entryWidth = quint8(directory.at(6));
    const qint64 entryHeight = quint8(directory.at(7));
    const qint64 bytes = littleEndian(directory, 14, 4);
    const qint64 offset = littleEndian(directory, 18, 4);
    header.length = offset + bytes;

    const QByteArray image = bytesAt(device, offset, 40);
    qint64 width = 0;
    qint64 height = 0;
    if (image.startsWith(kPngSignature)) {
        if (image.size() < 24 || image.mid(12, 4) != "IHDR")
            return header;
        width = bigEndian(image, 16, 4);
        height = bigEndian(image, 20, 4);
        if (width != (entryWidth != 0 ? entryWidth : 256)
            || height != (entryHeight != 0 ? entryHeight : 256))
            return header;
    } else {
        if (image.size() < 40)
            return header;
        const qint64 bitmapWidth = qint32(littleEndian(image, 4, 4));
        const qint64 bitmapHeight = qint32(littleEndian(image, 8, 4)) / 2; // with its mask
        width = entryWidth != 0 ? entryWidth : bitmapWidth;
        height = entryHeight != 0 ? entryHeight : bitmapHeight;
        if (width != bitmapWidth || height != bitmapHeight)
            return header;
    }
    if (width <= 256 && height <= 256)
        header.size = sizeOf(width, height);
    return header;
}

namespace {

// An unsigned number of `width` bytes at `at` in a TIFF's byte order.
using TiffNumber = std::function<quint64(const QByteArray& bytes, int at, int width)>;

// The bytes a value of a TIFF field type takes, as libtiff counts them; 0 for a type it reads no
// value of.
int tiffTypeWidth(quint32 type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4: // LONG
    case 9: // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5: // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
    case 16: // LONG8
    case 17: // SLONG8
    case 18: // IFD8
        return 8;
    default:
        return 0;
    }
}

// A type of TIFF field that libtiff reads a number from: the bytes a value takes (0 for a type
// it reads none from: rational, floating point, text, IFD) and whether it is signed.
struct TiffInteger
{
    int width = 0;
    bool isSigned = false;
};

TiffInteger tiffInteger(quint32 type)
{
    switch (type) {
    case 1: // BYTE
    case 3: // SHORT
    case 4: // LONG
    case 16: // LONG8
        return {tiffTypeWidth(type), false};
    case 6: // SBYTE
    case 8: // SSHORT
    case 9: // SLONG
    case 17: // SLONG8
        return {tiffTypeWidth(type), true};
    default:
        return {};
    }
}

// The value of such a type at `at` of `bytes`; -1 for a negative one, which libtiff refuses.
qint64 tiffValue(const QByteArray& bytes, int at, TiffInteger integer, const TiffNumber& number)
{
    const quint64 value = number(bytes, at, integer.width);
    const int top = integer.isSigned ? 8 * integer.width - 1 : 63;
    return (value >> top) & 1 ? -1 : qint64(value);
}

// The value of the entry at `at` of the directory `table` as libtiff reads a tag of one number:
// a single value of an integer type (the first of any number where `perSample`, as it reads a
// compression given for each sample), not negative and at most `largest` (that of the tag's
// own type); -1 where it reads none.
qint64 tiffScalar(QIODevice* device, const QByteArray& table, int at, const TiffNumber& number,
                  qint64 largest, bool perSample)
{
    const TiffInteger integer = tiffInteger(quint32(number(table, at + 2, 2)));
    const qint64 count = qint64(number(table, at + 4, 4));
    if (integer.width == 0 || count == 0 || (count > 1 && !perSample))
        return -1;
    QByteArray outside;
    const QByteArray* bytes = &table;
    int from = at + 8;
    if (count * integer.width > 4) { // at the offset the entry gives
        outside = bytesAt(device, qint64(number(table, at + 8, 4)), integer.width);
        if (outside.size() < integer.width)
            return -1;
        bytes = &outside;
        from = 0;
    }
    const qint64 value = tiffValue(*bytes, from, integer, number);
    return value <= largest ? value : -1;
}

// A TIFF directory's array of strip (or tile) offsets or byte counts: `count` values of an
// integer type, in the entry itself where they fit in its 4 bytes, else at `offset`.
struct TiffArray
{
    qint64 count = 0;
    TiffInteger integer;
    qint64 offset = -1; // -1: in `values`
    QByteArray values;
};

// The end of the furthest strip that `offsets` and `counts` (of as many values) name, read in
// blocks of a bounded size; -1 where the file ends before the arrays do. Arrays that hold a
// negative value name no strip: libtiff refuses them, and reads none.
qint64 furthestStripEnd(QIODevice* device, const TiffArray& offsets, const TiffArray& counts,
                        const TiffNumber& number)
{
    constexpr qint64 kBlock = 16384; // values read at a time
    qint64 furthest = 0;
    QByteArray offsetBytes;
    QByteArray countBytes;
    offsetBytes.reserve(int(kBlock * offsets.integer.width));
    countBytes.reserve(int(kBlock * counts.integer.width));
    for (qint64 first = 0; first < counts.count; first += kBlock) {
        const qint64 values = qMin(kBlock, counts.count - first);
        const auto block = [device, first, values](const TiffArray& array, QByteArray* bytes) {
            const int width = array.integer.width;
            if (array.offset < 0)
                *bytes = array.values;
            else
                bytesAt(device, array.offset + first * width, values * width, bytes);
        };
        block(offsets, &offsetBytes);
        block(counts, &countBytes);
        if (offsetBytes.size() < values * offsets.integer.width
            || countBytes.size() < values * counts.integer.width)
            return -1;
        for (int k = 0; k < values; ++k) {
            const qint64 offset =
                tiffValue(offsetBytes, k * offsets.integer.width, offsets.integer, number);
            const qint64 count = tiffValue(countBytes, k * counts.integer.width, counts.integer, number);
            if (offset < 0 || count < 0)
                return 0;
            furthest = qMax(furthest, lengthOf(offset, count, 1));
        }
    }
    return furthest;
}

// Whether the decoder reads the values of `tag` for an image of the photometric interpretation,
// compression and planar configuration given, and cannot do without them where they lie past the
// file's end. libtiff fails on the strips' arrays and on values given per sample; it ignores a
// colour map, white point, YCbCr coefficients or references, or JPEG tables that it cannot read,
// and then makes other pixels or fails. Writers store the other tags it reads for the pixels in
// the entry itself; those it reads for no pixel (texts, resolution, colour profile) it ignores
// when cut, and the pixels stay the same.
bool tiffNeeds(quint32 tag, quint32 photometric, quint32 compression, quint32 planar)
{
    switch (tag) {
    case 258: // bits per sample
    case 259: // compression
    case 273: // strip offsets
    case 279: // strip byte counts
    case 280: // least sample value
    case 281: // greatest sample value
    case 324: // tile offsets
    case 325: // tile byte counts
    case 338: // extra samples
    case 339: // sample format
    case 340: // least sample value, floating point
    case 341: // greatest sample value, floating point
    case 32996: // sample format, an older tag
        return true;
    case 318: // white point: CIELab pixels converted with the default one
        return photometric == 8;
    case 320: // colour map: 8-bit indices read as grey levels, fewer bits not read
        return photometric == 3;
    case 347: // JPEG tables, read for JPEG data alone
        return compression == 7;
    case 529: // YCbCr coefficients, and reference black and white: converted with the default
    case 532: // ones, unless libjpeg converts the pixels (JPEG data of contiguous planes)
        return photometric == 6 && !(compression == 7 && planar == 1);
    default:
        return false;
    }
}

} // namespace

// The first directory of a TIFF file: the image's width and length, and its strips (or tiles),
// which end where the file must end at least; each of these tags given once. The arrays of
// offsets and counts lie in the file too; they are read a block at a time, as a file may hold
// millions of values in them. So does every other array outside the directory that the decoder
// cannot do without, such as a palette image's colour map.
Header tiff(QIODevice* device)
{
    Header header;
    header.format = "tiff";
    const QByteArray start = bytesAt(device, 0, 8);
    if (start.size() < 8)
        return header;
    const bool little = start.startsWith("II");
    const auto number = [little](const QByteArray& bytes, int at, int width) {
        return little ? littleEndian(bytes, at, width) : bigEndian(bytes, at, width);
    };
    if (number(start, 2, 2) != 42)
        return header;
    const qint64 directory = number(start, 4, 4);
    const QByteArray countBytes = bytesAt(device, directory, 2);
    if (countBytes.size() < 2) {
        header.length = directory + 2;
        return header;
    }
    const qint64 entries = number(countBytes, 0, 2);
    const QByteArray table = bytesAt(device, directory + 2, entries * 12);
    header.length = directory + 2 + entries * 12;
    if (table.size() < entries * 12)
        return header;

    quint32 compression = 1;
    quint32 photometric = 0xffff; // none given
    quint32 planar = 1;
    qint64 required = header.length;
    qint64 width = 0;
    qint64 height = 0;
    qint64 tileWidth = 0;
    qint64 tileLength = 0;
    TiffArray offsets;
    TiffArray counts;
    // libtiff takes a tag given twice in a directory from its first entry, whatever that entry's
    // type, and ignores the others: a directory that gives a tag whose value is read here more
    // than once is refused rather than judged by values its decoder may not use. Of the tags read
    // only to tell which arrays the decoder needs, the first entry is taken as the decoder takes it.
    constexpr quint32 kTagsRead[] = {256, 257, 259, 273, 279, 322, 323, 324, 325, // given once
                                     258, 262, 280, 281, 284, 318, 320, 338, 339, 340, 341, 347,
                                     529, 532, 32996};
    constexpr int kTagsOnce = 9;
    quint32 tagsMet = 0; // a bit for each of kTagsRead
    // The arrays of these tags that lie outside the directory: their tag and where they end.
    QVarLengthArray<QPair<quint32, qint64>, std::size(kTagsRead)> outside;
    for (int i = 0; i < entries; ++i) {
        const int at = i * 12;
        const quint32 tag = number(table, at, 2);
        const quint32 type = number(table, at + 2, 2);
        const auto known = std::find(std::begin(kTagsRead), std::end(kTagsRead), tag);
        if (known == std::end(kTagsRead))
            continue;
        const auto index = known - std::begin(kTagsRead);
        const quint32 bit = 1u << index;
        if ((tagsMet & bit) && index < kTagsOnce) {
            header.refusal = QCoreApplication::translate("ImageHeader",
                                                         "gives the TIFF tag %1 more than once")
                                 .arg(tag);
            return header;
        }
        if (tagsMet & bit)
            continue;
        tagsMet |= bit;
        const qint64 count = number(table, at + 4, 4);
        const qint64 bytes = count * tiffTypeWidth(type);
        if (bytes > 4)
            outside.append({tag, qint64(number(table, at + 8, 4)) + bytes});
        // Each number in every type libtiff reads it from.
        const bool ofShort = tag == 259 || tag == 262 || tag == 284;
        if (ofShort || tag == 256 || tag == 257 || tag == 322 || tag == 323) {
            const qint64 value =
                tiffScalar(device, table, at, number, ofShort ? 0xffff : 0xffffffff, tag == 259);
            if (value < 0)
                continue;
            if (tag == 256)
                width = value;
            else if (tag == 257)
                height = value;
            else if (tag == 259)
                compression = quint32(value);
            else if (tag == 262)
                photometric = quint32(value);
            else if (tag == 284)
                planar = quint32(value);
            else if (tag == 322)
                tileWidth = value;
            else
                tileLength = value;
            continue;
        }
        if (tag != 273 && tag != 279 && tag != 324 && tag != 325)
            continue;
        TiffArray array;
        array.count = count;
        array.integer = tiffInteger(type);
        if (array.integer.width == 0)
            continue;
        if (count * array.integer.width <= 4)
            array.values = table.mid(at + 8, 4);
        else
            array.offset = number(table, at + 8, 4);
        ((tag == 273 || tag == 324) ? offsets : counts) = array;
    }
    // A file that ends before such an array announces a length it does not hold, as one whose
    // strips end past it does.
    for (const auto& array : outside) {
        if (!tiffNeeds(array.first, photometric, compression, planar))
            continue;
        if (array.second > device->size()) {
            header.length = array.second;
            return header;
        }
        required = qMax(required, array.second);
    }
    header.size = sizeOf(width, height);
    // The decoder decodes a whole tile at a time into memory of the tile's size; tile sides are
    // multiples of 16. (Rows per strip beyond the image's length are common and the decoder
    // clips them to it.)
    const auto tileStep = [](qint64 side) { return (side + 15) / 16 * 16; };
    if (tileWidth > tileStep(width) || tileLength > tileStep(height))
        header.refusal = QCoreApplication::translate("ImageHeader",
                                                     "has tiles (%1 x %2) larger than its image")
                             .arg(tileWidth)
                             .arg(tileLength);
    if (compression != 1 || counts.count == 0 || offsets.count != counts.count) {
        header.length = 0;
        return header;
    }
    const qint64 furthest = furthestStripEnd(device, offsets, counts, number);
    if (furthest < 0) { // the device did not give what it holds: nothing to decode
        header.size = QSize();
        header.length = required;
        return header;
    }
    header.length = qMax(required, furthest);
    return header;
}

Header read(QIODevice* device)
{
    if (!device || !device->isOpen() || device->isSequential())
        return {};
    const QByteArray magic = bytesAt(device, 0, 8);
    Header header;
    if (magic.startsWith("BM"))
        header = bmp(device);
    else if (magic.startsWith(kPngSignature))
        header = png(device);
    else if (magic.startsWith("GIF87a") || magic.startsWith("GIF89a"))
        header = gif(device);
    else if (magic.startsWith("\xff\xd8"))
        header = jpeg(device);
    else if (magic.size() >= 3 && magic.at(0) == 'P' && magic.at(1) >= '1' && magic.at(1) <= '6'
             && isSpace(magic.at(2)))
        header = pnm(device);
    else if (magic.startsWith("/* XPM"))
        header = xpm(device);
    else if (magic.startsWith(QByteArray("II*\0", 4)) || magic.startsWith(QByteArray("MM\0*", 4)))
        header = tiff(device);
    else if (magic.startsWith(QByteArray("II+\0", 4)) || magic.startsWith(QByteArray("MM\0+", 4))) {
        header.format = "tiff";
        header.refusal = QCoreApplication::translate("ImageHeader",
                                                     "is a BigTIFF, which the assistants do not read");
    }
    else if (magic.startsWith(QByteArray("\0\0", 2)))
        header = ico(device);
    else
        header = xbm(device);
    device->seek(0);
    return header;
}

} // namespace ImageHeader
