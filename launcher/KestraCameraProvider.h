#pragma once

#include "CameraInfo.h"

#include <QVector>

namespace KstCPP {
class KstSystem;
}

// Lists the cameras the camera system sees. listCameras is slow (it walks every interface's
// device list) and runs on a pool thread.
class KestraCameraProvider
{
public:
    KestraCameraProvider();

    QVector<CameraInfo> listCameras() const;

private:
    KstCPP::KstSystem* system;
};
