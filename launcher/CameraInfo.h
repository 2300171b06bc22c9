#pragma once

#include <QString>

// One camera as the launcher lists it. A default record (all fields empty) means "no camera".
struct CameraInfo {
    QString id;             // plain camera ID
    QString vendorName;     // as the transport interface's device list reports it
    QString modelName;
    QString name;
    QString serialNumber;
    QString ip;             // never filled by the provider
    QString mac;            // never filled by the provider
    QString interfaceType;  // transport name, e.g. "GigE", "USB"; "Other" when unknown
};
