#pragma once

#include "CameraInfo.h"

#include <QVector>

#include <cstdint>

namespace KstCPP {
class KstSystem;
}

// Lists the cameras the camera system sees. listCameras is slow (it walks every interface's
// device list) and runs on a pool thread.
class KestraCameraProvider
{
public:
    // The most cameras one scan takes: a larger count is a fault of the camera system, and the
    // scan then lists none.
    static constexpr uint32_t kMaxCameras = 1024;

    KestraCameraProvider();

    QVector<CameraInfo> listCameras() const;

private:
    KstCPP::KstSystem* system;
};
