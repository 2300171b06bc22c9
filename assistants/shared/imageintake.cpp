#include "imageintake.h"

#include "bmpruns.h"
#include "chosenfile.h"
#include "imagemetadata.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QVector>

#include <utility>

namespace ImageIntake {

namespace {

// Room for metadata beyond the pixels in a file.
constexpr qint64 kMetadata = 16 << 20;
// The bound on a file where no size binds the image.
constexpr qint64 kUnboundLimit = 1LL << 30;
// Enough of a file's head for a PBM/PGM/PPM header with a comment or two.
constexpr qint64 kHeadBytes = 4096;

// The size the file bound comes from.
QSize boundingSize(const Bounds& bounds)
{
    return bounds.sensor.isValid() ? bounds.sensor : bounds.set;
}

QString tooLargeText(const QString& path, const ChosenFile::Result& file, const Bounds& bounds,
                     int perPixel)
{
    const QSize size = boundingSize(bounds);
    if (!size.isValid())
        return QCoreApplication::translate("ImageIntake",
                                           "'%1' holds %2 bytes, more than the %3 bytes read for "
                                           "an image.")
            .arg(path)
            .arg(file.size)
            .arg(file.limit);
    return QCoreApplication::translate("ImageIntake",
                                       "'%1' holds %2 bytes, more than the %3 bytes read for an "
                                       "image of %4 x %5 pixels (%6 bytes a pixel and %7 bytes "
                                       "of metadata).")
        .arg(path)
        .arg(file.size)
        .arg(file.limit)
        .arg(size.width())
        .arg(size.height())
        .arg(perPixel)
        .arg(kMetadata);
}

bool fits(const QSize& size, const Bounds& bounds)
{
    return (!bounds.sensor.isValid() || size == bounds.sensor)
        && (!bounds.set.isValid() || size == bounds.set);
}

// The whole content of `device`, without a copy where it is a buffer.
QByteArray contentOf(QIODevice* device)
{
    if (const auto* buffer = qobject_cast<QBuffer*>(device))
        return buffer->data();
    device->seek(0);
    return device->readAll();
}

// The grey image a palette image of grey colours (or a 1-bit one) holds: each index becomes its
// colour's grey level, in place at 8 bits.
QImage greyLevels(QImage image)
{
    if (image.format() == QImage::Format_Mono) // straight to 8 bits, not through 32
        image = image.convertToFormat(QImage::Format_Indexed8);
    if (image.format() != QImage::Format_Indexed8)
        return image.convertToFormat(QImage::Format_Grayscale8);
    uchar levels[256] = {};
    const QVector<QRgb> table = image.colorTable();
    for (int i = 0; i < table.size(); ++i)
        levels[i] = uchar(qGray(table.at(i)));
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            row[x] = levels[row[x]];
    }
    image.reinterpretAsFormat(QImage::Format_Grayscale8);
    return image;
}

// Nothing is decoded unless the header told the image's size and that size fits, and the file
// holds the data its header announces. Where `device` is a buffer of the intake's own, its bytes
// go once the decoder has a copy without metadata.
Result readWith(QIODevice* device, const Bounds& bounds, bool ownBuffer)
{
    Result result;
    result.fileSize = device->size();
    const ImageHeader::Header header = ImageHeader::read(device);
    result.announced = header.length;
    result.size = header.size;
    if (header.format.isEmpty()) {
        result.outcome = Outcome::Refused;
        result.why = QCoreApplication::translate("ImageIntake",
                                                 "is of no image format the assistants read");
        return result;
    }
    if (result.size.isValid() && !fits(result.size, bounds)) {
        result.outcome = Outcome::WrongSize;
        return result;
    }
    if (result.announced > result.fileSize || !header.cut.isEmpty()) {
        result.outcome = Outcome::Truncated;
        result.why = header.cut;
        return result;
    }
    if (!header.refusal.isEmpty()) {
        result.outcome = Outcome::Refused;
        result.why = header.refusal;
        return result;
    }
    if (!QImageReader::supportedImageFormats().contains(header.format)) {
        result.outcome = Outcome::Refused;
        const QString format = QString::fromLatin1(header.format.toUpper());
        result.why = QCoreApplication::translate("ImageIntake",
                                                 "is a %1 image, and this system has no %1 reader")
                         .arg(format);
        return result;
    }
    if (!result.size.isValid())
        return result;
    if (header.runs.bits != 0) {
        result.image = BmpRuns::image(device, header.runs);
        result.outcome = result.image.isNull() ? Outcome::Unreadable : Outcome::Read;
        return result;
    }
    // A PNG (or an icon's) and a JPEG go to the decoder without the metadata it would read and
    // keep whole (inflating a PNG's compressed text chunk by chunk).
    device->seek(0);
    QBuffer withoutMetadata;
    if (header.format == "png" || header.format == "jpeg" || header.format == "ico"
        || header.format == "cur") {
        QByteArray whole = contentOf(device);
        withoutMetadata.setData(ImageMetadata::withoutMetadata(whole, header.format));
        if (ownBuffer && !withoutMetadata.data().isSharedWith(whole)) {
            whole.clear();
            static_cast<QBuffer*>(device)->close();
            static_cast<QBuffer*>(device)->setData(QByteArray());
        }
        withoutMetadata.open(QIODevice::ReadOnly);
        device = &withoutMetadata;
    }
    // The decoder of the format whose header was read, and no other: neither the name's suffix
    // nor a look at the content may pick one that sizes the image differently (or, as the XBM
    // decoder does when asked whether it can read a file, decodes it whole to find out).
    QImageReader reader(device, header.format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    result.image = reader.read();
    // Its grey levels, not the decoder's indices: taken or refused as an 8-bit grey PNG is.
    if (header.fewGreyBits)
        result.image = greyLevels(std::move(result.image));
    if (result.image.isNull())
        return result;
    if (result.image.size() != header.size) {
        result.image = QImage();
        return result;
    }
    result.outcome = Outcome::Read;
    return result;
}

} // namespace

QSize announcedSize(QIODevice* device)
{
    return ImageHeader::read(device).size;
}

qint64 announcedLength(QIODevice* device)
{
    return ImageHeader::read(device).length;
}

int bytesPerPixel(const ImageHeader::Header& header)
{
    return qMax(kBytesPerPixel, header.textPerPixel);
}

qint64 fileLimit(const Bounds& bounds, int perPixel)
{
    const QSize size = boundingSize(bounds);
    if (!size.isValid())
        return kUnboundLimit;
    return qint64(size.width()) * size.height() * perPixel + kMetadata;
}

bool takesFormat(const QImage& image, bool grey16)
{
    const QImage::Format format = image.format();
    const bool taken = format == QImage::Format_Indexed8 || format == QImage::Format_RGB32
        || (grey16 && format == QImage::Format_Grayscale16);
    // A palette with a transparent colour (a PNG's tRNS, an XPM's "None") makes Indexed8 too.
    return taken && !image.hasAlphaChannel();
}

Result read(const QString& path, const Bounds& bounds)
{
    // The file's head tells whether it is a plain PBM/PGM/PPM, which may be larger than any
    // other file of its image.
    ChosenFile::Result file = ChosenFile::read(path, fileLimit(bounds), kHeadBytes);
    int perPixel = kBytesPerPixel;
    if (file.outcome == ChosenFile::Outcome::TooLarge && boundingSize(bounds).isValid()) {
        QBuffer head;
        head.setData(file.head);
        head.open(QIODevice::ReadOnly);
        perPixel = bytesPerPixel(ImageHeader::read(&head));
        if (perPixel > kBytesPerPixel)
            file = ChosenFile::read(path, fileLimit(bounds, perPixel));
    }
    if (!file.ok()) {
        Result result;
        result.outcome = Outcome::NotRead;
        result.fileSize = qMax<qint64>(file.size, 0);
        result.refusal = file.outcome == ChosenFile::Outcome::TooLarge
            ? tooLargeText(path, file, bounds, perPixel)
            : ChosenFile::refusalText(path, file);
        return result;
    }
    QBuffer buffer;
    buffer.setData(std::exchange(file.bytes, QByteArray())); // the buffer's alone
    buffer.open(QIODevice::ReadOnly);
    // The format comes from the content, whatever the name's suffix says.
    return readWith(&buffer, bounds, true);
}

Result read(QIODevice* device, const Bounds& bounds)
{
    if (!device || !device->isOpen() || device->isSequential())
        return {};
    device->seek(0);
    return readWith(device, bounds, false);
}

QString truncatedText(const QString& path, const Result& result)
{
    if (result.announced <= result.fileSize)
        return QCoreApplication::translate("ImageIntake", "'%1' %2: the file is truncated.")
            .arg(path, result.why);
    return QCoreApplication::translate("ImageIntake",
                                       "'%1' holds %2 bytes, its header announces %3: the file is "
                                       "truncated.")
        .arg(path)
        .arg(result.fileSize)
        .arg(result.announced);
}

QString refusalText(const QString& path, const Result& result)
{
    switch (result.outcome) {
    case Outcome::NotRead:
        return result.refusal;
    case Outcome::Refused:
        return QCoreApplication::translate("ImageIntake", "'%1' %2: the image was not added.")
            .arg(path, result.why);
    default:
        return truncatedText(path, result);
    }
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
