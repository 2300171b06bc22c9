#pragma once

#include <QObject>

#include <KstCPP/KstCPP.h>

class QMutex;

// The launcher's interface-list observer: called on the camera system's notification thread.
class InterfaceObserver : public QObject, public KstCPP::IInterfaceListObserver
{
    Q_OBJECT

public:
    explicit InterfaceObserver(QMutex* mutex);

    void InterfaceListChanged(KstCPP::InterfacePtr iface, KstCPP::UpdateTriggerType reason) override;

signals:
    void updateInterfaceList();

private:
    QMutex* mutex;  // shared with the camera observer, not owned
};
