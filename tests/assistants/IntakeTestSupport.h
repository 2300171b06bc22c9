#pragma once
// What the assistants' image intake tests share: the sensor size a simulated camera tells, image
// files whose header lies about their size, and what the panels say when they refuse an image for
// its size.

#include "ForgedImages.h"

#include <KstSim/KstSim.h>

#include <QFile>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <string>

// Gives a simulated camera (by plain ID) a sensor size, by every feature that tells it (the
// largest Width and Height until KstSim::ClearFaults); 0 x 0 makes it tell none.
inline void setSimSensorSize(const std::string& plainId, int width, int height)
{
    for (const char* name : {"SensorWidth", "WidthMax"})
        KstSim::SetFeatureValue(plainId, name, std::to_string(width));
    for (const char* name : {"SensorHeight", "HeightMax"})
        KstSim::SetFeatureValue(plainId, name, std::to_string(height));
    KstSim::InjectIntegerRange(plainId, "Width", 0, width);
    KstSim::InjectIntegerRange(plainId, "Height", 0, height);
}

// Makes the header of a BMP file claim another size, leaving its pixel data as it is.
inline bool claimBmpSize(const QString& path, qint32 width, qint32 height)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(18))
        return false;
    uchar size[8];
    qToLittleEndian(width, size);
    qToLittleEndian(height, size + 4);
    return file.write(reinterpret_cast<const char*>(size), 8) == 8;
}

// The log line of an image refused for not having the sensor's size.
inline QString sensorSizeLine(const QString& path, const QSize& image, const QSize& sensor)
{
    return QString("'%1' is %2 x %3 pixels, the camera's sensor %4 x %5: the image was not added.")
        .arg(path)
        .arg(image.width())
        .arg(image.height())
        .arg(sensor.width())
        .arg(sensor.height());
}

// The image files of a test that a panel refuses for their size, with the box of each and its
// log line that names both sizes.
struct SizeRefusals
{
    QStringList files;
    QStringList boxes;
    QStringList lines;
};

inline SizeRefusals sizeRefusals(const QList<forged::File>& files, const QSize& sensor)
{
    SizeRefusals refusals;
    for (const forged::File& file : files) {
        refusals.files << file.path;
        refusals.boxes << "Load Image|" + file.path + ": incompatible image!";
        refusals.lines << sensorSizeLine(file.path, file.claimed, sensor);
    }
    return refusals;
}
