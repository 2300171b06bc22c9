#pragma once
// What the assistants' image intake tests share: the sensor size a simulated camera tells, and
// image files whose header lies about their size.

#include <KstSim/KstSim.h>

#include <QFile>
#include <QString>
#include <QtEndian>

#include <string>

// Gives a simulated camera (by plain ID) a sensor size; 0 x 0 makes it tell none.
inline void setSimSensorSize(const std::string& plainId, int width, int height)
{
    for (const char* name : {"SensorWidth", "WidthMax"})
        KstSim::SetFeatureValue(plainId, name, std::to_string(width));
    for (const char* name : {"SensorHeight", "HeightMax"})
        KstSim::SetFeatureValue(plainId, name, std::to_string(height));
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
