#include "imageintake.h"

#include "chosenfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <cstdlib>
#include <limits>

namespace ImageIntake {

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
    if (offset < 0 || !device->seek(offset))
        return {};
    return device->read(count);
}

quint32 littleEndian(const QByteArray& bytes, int at, int width)
{
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

qint64 bmpLength(QIODevice* device)
{
    const QByteArray header = bytesAt(device, 0, 34);
    if (header.size() < 26)
        return 0;
    const qint64 dataOffset = littleEndian(header, 10, 4);
    const quint32 infoSize = littleEndian(header, 14, 4);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108
        && infoSize != 124)
        return 0;
    if (infoSize == 12) { // the old core header: never compressed
        width = littleEndian(header, 18, 2);
        height = littleEndian(header, 20, 2);
        bitsPerPixel = littleEndian(header, 24, 2);
    } else {
        if (header.size() < 34)
            return 0;
        width = qint32(littleEndian(header, 18, 4));
        height = std::llabs(qint64(qint32(littleEndian(header, 22, 4))));
        bitsPerPixel = littleEndian(header, 28, 2);
        const quint32 compression = littleEndian(header, 30, 4);
        // Plain rows or bit fields; run-length and embedded formats tell no length.
        if (compression != 0 && compression != 3)
            return 0;
    }
    if (width <= 0 || bitsPerPixel <= 0)
        return 0;
    const qint64 rowBits = lengthOf(31, width, bitsPerPixel);
    if (rowBits == kMaxLength)
        return kMaxLength;
    return lengthOf(dataOffset, rowBits / 32 * 4, height);
}

// The netpbm header: numbers between white space and comments, one white-space character
// after the last one.
qint64 pnmLength(QIODevice* device)
{
    const QByteArray magic = bytesAt(device, 0, 2);
    const char type = magic.size() == 2 ? magic.at(1) : 0;
    if (type != '4' && type != '5' && type != '6')
        return 0; // the text variants tell no length
    const int numbers = type == '4' ? 2 : 3;
    qint64 values[3] = {0, 0, 0};
    char c = 0;
    for (int n = 0; n < numbers; ++n) {
        bool digits = false;
        while (device->getChar(&c)) {
            if (c == '#') {
                while (device->getChar(&c) && c != '\n' && c != '\r') {
                }
                continue;
            }
            if (c >= '0' && c <= '9') {
                digits = true;
                break;
            }
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
                return 0;
        }
        if (!digits)
            return 0;
        qint64 value = c - '0';
        while (device->getChar(&c) && c >= '0' && c <= '9') {
            if (value > 1000000000)
                return 0;
            value = value * 10 + (c - '0');
        }
        values[n] = value;
    }
    const qint64 headerLength = device->pos();
    const qint64 width = values[0];
    const qint64 height = values[1];
    if (type == '4')
        return lengthOf(headerLength, (width + 7) / 8, height);
    const qint64 sample = values[2] > 255 ? 2 : 1;
    const qint64 pixel = type == '6' ? 3 * sample : sample;
    return lengthOf(headerLength, lengthOf(0, width, pixel), height);
}

// The first directory of a TIFF file: its strips (or tiles) end where the file must end at
// least. The arrays of offsets and counts lie in the file too.
qint64 tiffLength(QIODevice* device)
{
    const QByteArray header = bytesAt(device, 0, 8);
    if (header.size() < 8)
        return 0;
    const bool little = header.startsWith("II");
    const auto number = [little](const QByteArray& bytes, int at, int width) {
        quint32 value = 0;
        for (int i = 0; i < width; ++i) {
            const int index = little ? at + width - 1 - i : at + i;
            value = (value << 8) | quint8(bytes.at(index));
        }
        return value;
    };
    if (number(header, 2, 2) != 42)
        return 0;
    const qint64 directory = number(header, 4, 4);
    const QByteArray countBytes = bytesAt(device, directory, 2);
    if (countBytes.size() < 2)
        return directory + 2;
    const qint64 entries = number(countBytes, 0, 2);
    const QByteArray table = bytesAt(device, directory + 2, entries * 12);
    if (table.size() < entries * 12)
        return directory + 2 + entries * 12;

    quint32 compression = 1;
    qint64 required = directory + 2 + entries * 12;
    QVector<qint64> offsets;
    QVector<qint64> counts;
    for (int i = 0; i < entries; ++i) {
        const int at = i * 12;
        const quint32 tag = number(table, at, 2);
        const quint32 type = number(table, at + 2, 2);
        const qint64 count = number(table, at + 4, 4);
        const int width = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (tag == 259 && width != 0)
            compression = number(table, at + 8, width);
        if ((tag != 273 && tag != 279 && tag != 324 && tag != 325) || width == 0)
            continue;
        QByteArray values;
        if (count * width <= 4) {
            values = table.mid(at + 8, 4);
        } else {
            const qint64 arrayOffset = number(table, at + 8, 4);
            const qint64 arrayEnd = arrayOffset + count * width;
            if (arrayEnd > device->size())
                return arrayEnd;
            values = bytesAt(device, arrayOffset, count * width);
            if (values.size() < count * width)
                return arrayEnd;
            required = qMax(required, arrayEnd);
        }
        QVector<qint64>& list = (tag == 273 || tag == 324) ? offsets : counts;
        list.clear();
        for (qint64 k = 0; k < count; ++k)
            list.append(number(values, int(k * width), width));
    }
    if (compression != 1 || counts.isEmpty() || offsets.size() != counts.size())
        return 0;
    for (int i = 0; i < offsets.size(); ++i)
        required = qMax(required, offsets.at(i) + counts.at(i));
    return required;
}

// The decoder draws a GIF's frames onto its logical screen, whatever size the frames have: the
// image is as large as the screen in each dimension that is not 0.
QSize sizeBeforeDecoding(QImageReader& reader, QIODevice* device)
{
    // Before the reader takes the header: the device is back at its start afterwards.
    const QByteArray header = bytesAt(device, 0, 10);
    device->seek(0);
    QSize size = reader.size();
    if (header.size() == 10 && (header.startsWith("GIF87a") || header.startsWith("GIF89a"))) {
        const int screenWidth = int(littleEndian(header, 6, 2));
        const int screenHeight = int(littleEndian(header, 8, 2));
        if (screenWidth != 0)
            size.setWidth(screenWidth);
        if (screenHeight != 0)
            size.setHeight(screenHeight);
    }
    return size;
}

bool fits(const QSize& size, const Bounds& bounds)
{
    return (!bounds.sensor.isValid() || size == bounds.sensor)
        && (!bounds.set.isValid() || size == bounds.set);
}

Result readWith(QImageReader& reader, QIODevice* device, const Bounds& bounds)
{
    Result result;
    result.fileSize = device->size();
    // Before the reader takes the header: the device is back at its start afterwards.
    result.announced = announcedLength(device);
    result.size = sizeBeforeDecoding(reader, device);
    if (result.size.isValid() && !fits(result.size, bounds)) {
        result.outcome = Outcome::WrongSize;
        return result;
    }
    if (result.announced > result.fileSize) {
        result.outcome = Outcome::Truncated;
        return result;
    }
    result.image = reader.read();
    if (result.image.isNull())
        return result;
    result.size = result.image.size();
    if (!fits(result.size, bounds)) {
        result.image = QImage();
        result.outcome = Outcome::WrongSize;
        return result;
    }
    result.outcome = Outcome::Read;
    return result;
}

} // namespace

QSize sizeOf(quint64 width, quint64 height)
{
    constexpr quint64 kLargest = quint64(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > kLargest || height > kLargest)
        return {};
    return QSize(int(width), int(height));
}

QSize announcedSize(QIODevice* device)
{
    if (!device || !device->isOpen() || device->isSequential())
        return {};
    QSize size;
    {
        QImageReader reader(device);
        size = sizeBeforeDecoding(reader, device);
    }
    device->seek(0);
    return size;
}

qint64 announcedLength(QIODevice* device)
{
    if (!device || !device->isOpen() || device->isSequential())
        return 0;
    const QByteArray magic = bytesAt(device, 0, 4);
    qint64 length = 0;
    if (magic.startsWith("BM"))
        length = bmpLength(device);
    else if (magic.size() >= 2 && magic.at(0) == 'P')
        length = pnmLength(device);
    else if (magic.startsWith("II") || magic.startsWith("MM"))
        length = tiffLength(device);
    device->seek(0);
    return length;
}

qint64 fileLimit(const Bounds& bounds)
{
    constexpr qint64 kMetadata = 16 << 20;
    constexpr qint64 kBytesPerPixel = 8;
    const QSize size = bounds.sensor.isValid() ? bounds.sensor : bounds.set;
    if (!size.isValid())
        return 1LL << 30;
    return qint64(size.width()) * size.height() * kBytesPerPixel + kMetadata;
}

Result read(const QString& path, const Bounds& bounds)
{
    const ChosenFile::Result file = ChosenFile::read(path, fileLimit(bounds));
    if (!file.ok()) {
        Result result;
        result.outcome = Outcome::NotRead;
        result.fileSize = qMax<qint64>(file.size, 0);
        result.refusal = ChosenFile::refusalText(path, file);
        return result;
    }
    QBuffer buffer;
    buffer.setData(file.bytes);
    buffer.open(QIODevice::ReadOnly);
    // The name's suffix still helps the reader find the format, as for any image loaded by name.
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    return readWith(reader, &buffer, bounds);
}

Result read(QIODevice* device, const Bounds& bounds)
{
    if (!device || !device->isOpen() || device->isSequential())
        return {};
    device->seek(0);
    QImageReader reader(device);
    return readWith(reader, device, bounds);
}

QString truncatedText(const QString& path, const Result& result)
{
    return QCoreApplication::translate("ImageIntake",
                                       "'%1' holds %2 bytes, its header announces %3: the file is "
                                       "truncated.")
        .arg(path)
        .arg(result.fileSize)
        .arg(result.announced);
}

QString refusalText(const QString& path, const Result& result)
{
    return result.outcome == Outcome::NotRead ? result.refusal : truncatedText(path, result);
}

QString wrongSizeText(const QString& path, const Result& result, const Bounds& bounds)
{
    const bool sensor = bounds.sensor.isValid() && result.size != bounds.sensor;
    const QSize expected = sensor ? bounds.sensor : bounds.set;
    const QString text = sensor
        ? QCoreApplication::translate("ImageIntake",
                                      "'%1' is %2 x %3 pixels, the camera's sensor %4 x %5: the "
                                      "image was not added.")
        : QCoreApplication::translate("ImageIntake",
                                      "'%1' is %2 x %3 pixels, the images already added %4 x %5: "
                                      "the image was not added.");
    return text.arg(path)
        .arg(result.size.width())
        .arg(result.size.height())
        .arg(expected.width())
        .arg(expected.height());
}

} // namespace ImageIntake
