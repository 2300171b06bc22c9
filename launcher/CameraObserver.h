#pragma once

#include <QObject>
#include <QString>

#include <KstCPP/KstCPP.h>

class QMutex;

// The launcher's camera-list observer: called on the camera system's notification thread, it
// only emits updateDeviceList, which reaches the controller queued.
class CameraObserver : public QObject, public KstCPP::ICameraListObserver
{
    Q_OBJECT

public:
    explicit CameraObserver(QMutex* mutex);

    void CameraListChanged(KstCPP::CameraPtr camera, KstCPP::UpdateTriggerType reason) override;

signals:
    // Extended camera ID and the update reason.
    void updateDeviceList(QString extendedId, uint reason);

private:
    QMutex* mutex;  // shared with the interface observer, not owned
};
