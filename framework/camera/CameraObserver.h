#pragma once

#include <QObject>

#include <KstCPP/KstCPP.h>

// Receives the SDK's camera-list callbacks on the SDK's notification thread and only re-emits
// them; living on the GUI thread, its signal reaches the controller queued.
class CameraObserver : public QObject, public KstCPP::ICameraListObserver
{
    Q_OBJECT

public:
    CameraObserver() = default;
    ~CameraObserver() override = default;

    void CameraListChanged(KstCPP::CameraPtr camera, KstCPP::UpdateTriggerType reason) override;

signals:
    void CameraListChangedSignal(KstCPP::CameraPtr camera, KstCPP::UpdateTriggerType reason);
};
