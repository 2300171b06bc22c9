#pragma once
// Waits until the camera system has delivered every plug event raised so far: events arrive in
// order, so once a sentinel camera's removal has been seen, so have all earlier ones. Tests call
// it so that events of earlier steps cannot start work in later ones.

#include "CameraObserver.h"
#include "../WaitBound.h"

#include <KstCPP/KstCPP.h>
#include <KstSim/KstSim.h>

#include <QMutex>
#include <QObject>
#include <QTest>

#include <memory>

inline bool drainPlugEvents()
{
    QMutex mutex;
    auto observer = std::make_shared<CameraObserver>(&mutex);
    bool drained = false;
    QObject receiver;
    QObject::connect(observer.get(), &CameraObserver::updateDeviceList, &receiver,
                     [&](const QString& id, uint reason) {
                         drained = drained || (id.endsWith("::DEV_SENTINEL") && reason == 1);
                     });
    KstCPP::KstSystem& system = KstCPP::KstSystem::GetInstance();
    if (system.RegisterCameraListObserver(observer) != 0)
        return false;
    KstSim::CameraDescription sentinel;
    sentinel.id = "DEV_SENTINEL";
    sentinel.modelXml = "<CameraModel vendor=\"Acme\" model=\"S-1\" transport=\"GEV\"><Features/></CameraModel>";
    const bool cycled = KstSim::AddCamera(sentinel) && KstSim::RemoveCamera(sentinel.id);
    const bool seen = cycled && QTest::qWaitFor([&] { return drained; }, WaitBound::kMs);
    system.UnregisterCameraListObserver(observer);
    return seen;
}
