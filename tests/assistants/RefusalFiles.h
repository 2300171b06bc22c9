#pragma once
// Image files of the sensor's size that the intake refuses before decoding, each with the reason
// its line gives after the file's quoted name, for the tests of the panels that show it.

#include "ForgedImages.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace forged {

struct Refusal
{
    QString path; // empty when it could not be written
    QString why;
    bool truncated = false; // refused as a truncated file
};

// A TGA (a format the assistants do not read), a JPEG of more scans than any encoder writes, an
// XPM that declares more colours than it has pixels and a JPEG cut short, of `sensor`'s size,
// written into `folder`.
inline QList<Refusal> writeRefusals(const QDir& folder, const QSize& sensor)
{
    QByteArray tga(18, '\0');
    tga[2] = 2; // true colour, no colour map
    put16(tga, 12, quint16(sensor.width()));
    put16(tga, 14, quint16(sensor.height()));
    tga[16] = 24;
    tga += QByteArray(sensor.width() * sensor.height() * 3, char(50));
    const QByteArray pixels = QByteArray::number(sensor.width() * sensor.height() + 1);
    const QByteArray xpm = "/* XPM */\nstatic char *x[] = {\n\"" + QByteArray::number(sensor.width())
        + ' ' + QByteArray::number(sensor.height()) + ' ' + pixels + " 4\",\n};\n";
    QImage grey(sensor, QImage::Format_Grayscale8);
    grey.fill(100);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    grey.save(&buffer, "JPG");
    const QList<QPair<QString, QByteArray>> files = {
        {"image.tga", tga},
        {"scans.jpg", jpegOfScans(sensor.width(), sensor.height(), 501)},
        {"palette.xpm", xpm},
        {"cut.jpg", jpeg.left(jpeg.size() - 2)}}; // without its end marker
    const QStringList reasons = {"is of no image format the assistants read",
                                 "has more scans (501) than any encoder writes",
                                 "declares more colours (" + QString(pixels) + ") than it has pixels",
                                 "ends before its end-of-image marker"};
    QList<Refusal> written;
    for (int i = 0; i < files.size(); ++i) {
        QFile file(folder.filePath(files.at(i).first));
        const QByteArray& bytes = files.at(i).second;
        const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        written.append({ok ? file.fileName() : QString(), reasons.at(i), i == 3});
    }
    return written;
}

// The line that says why `refusal`'s file was not added.
inline QString refusalLine(const Refusal& refusal)
{
    return QString(refusal.truncated ? "'%1' %2: the file is truncated."
                                     : "'%1' %2: the image was not added.")
        .arg(refusal.path, refusal.why);
}

} // namespace forged
