#pragma once
// Helpers shared by the NUC panel and program tests: scripted answers for the panel's dialogs,
// image files on disk, and cameras of the simulated default set picked by how they keep maps.

#include "../AssistantSimSession.h"
#include "../IntakeTestSupport.h"
#include "ApiController.h"
#include "ScriptedDialogs.h"
#include "rvcamera.h"
#include "rvcamerafeature.h"
#include "rvcameramanager.h"

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <QDir>
#include <QImage>
#include <QList>
#include <QPair>
#include <QQueue>
#include <QStringList>

#include <functional>
#include <memory>

// 8-bit images are written as palette BMP files (read back as Indexed8), 16-bit images as
// 16-bit grey PNG files (read back as Grayscale16).
inline QString writeImage(const QString& path, int width, int height, bool sixteen,
                          const std::function<int(int, int)>& value)
{
    QImage image(width, height, sixteen ? QImage::Format_Grayscale16 : QImage::Format_Indexed8);
    if (!sixteen) {
        QVector<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.append(qRgb(i, i, i));
        image.setColorTable(table);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (sixteen)
                reinterpret_cast<quint16*>(image.scanLine(y))[x] = quint16(value(x, y));
            else
                image.scanLine(y)[x] = uchar(value(x, y));
        }
    image.save(path);
    return path;
}

// The plain camera ID (the last part of an extended ID), as the simulator's control calls take it.
inline std::string plainId(const QString& extendedId)
{
    return extendedId.section("::", -1).toStdString();
}

// Both: map files and user maps on one camera.
// Gives a simulated camera the sensor size of a test's images: only a map of the sensor's size
// is uploaded, and only images of it are taken.
inline void setSensorSize(const QString& extendedId, int width, int height)
{
    setSimSensorSize(plainId(extendedId), width, height);
}

enum class MapStorage { FileMode, UserMaps, Both, None };

inline MapStorage storageOf(RVCamera* camera)
{
    const bool files = camera->features->GetSubFeatures("FileSelector").contains("ShadingMap0");
    bool userMaps = false;
    for (const QString& entry : camera->features->GetSubFeatures("NucControl"))
        userMaps = userMaps || entry.contains("NucUserMap");
    if (files && userMaps)
        return MapStorage::Both;
    if (files)
        return MapStorage::FileMode;
    return userMaps ? MapStorage::UserMaps : MapStorage::None;
}

// Extended ID of the first listed camera that keeps maps this way (empty when there is none).
inline QString findCamera(ApiController& controller, RVCameraManager& manager, MapStorage storage)
{
    for (const KstCPP::CameraPtr& cam : controller.UpdateCamerasList()) {
        const QString id = controller.GetCameraInfo(cam).value("Extended ID").toString();
        RVCamera* camera = manager.Open(id);
        if (!camera)
            continue;
        const MapStorage found = storageOf(camera);
        delete camera;
        manager.Close(id);
        if (found == storage)
            return id;
    }
    return QString();
}

// Opens cameras of the simulated default set through the framework's camera layer.
class SimCameras : public AssistantSimSession
{
public:
    QString find(MapStorage storage) { return findCamera(*controller, *manager, storage); }
};
