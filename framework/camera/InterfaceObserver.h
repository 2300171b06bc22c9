/*
 * Declares the interface-list observer, which turns SDK callbacks into a Qt signal. Nothing in the
 * controller connects that signal; the observer is only registered and unregistered.
 */
#pragma once

#include <QObject>

#include <KstCPP/KstCPP.h>

// Interface-list counterpart of CameraObserver; registered together with it.
class InterfaceObserver : public QObject, public KstCPP::IInterfaceListObserver
{
    Q_OBJECT

public:
    InterfaceObserver() = default;
    ~InterfaceObserver() override = default;

    void InterfaceListChanged(KstCPP::InterfacePtr pInterface, KstCPP::UpdateTriggerType reason) override;

signals:
    void InterfaceListChangedSignal(KstCPP::InterfacePtr pInterface, KstCPP::UpdateTriggerType reason);
};
