/*
 * Scans the cameras the camera system reports and builds one CameraInfo for each handle. It reads
 * the ID, model, name and serial through readKstText, takes the vendor from the camera's interface
 * device list, and maps the transport number to a name. A null handle still yields a record, with
 * empty texts and "Other". Each call enumerates again and shares no state, so it can run on a pool
 * thread.
 */
#include "KestraCameraProvider.h"

#include "KstText.h"
#include "cameralist.h"

#include <KstCPP/KstCPP.h>

#include <vector>

namespace {

QString transportName(KstTransportLayerType type)
{
    // Any number outside 1 to 9 maps to "Other", including the 0 passed when reading the type
    // fails.
    switch (type) {
    case 1: return QStringLiteral("GigE");
    case 2: return QStringLiteral("CameraLink");
    case 3: return QStringLiteral("IIDC");
    case 4: return QStringLiteral("UVC");
    case 5: return QStringLiteral("CoaXPress");
    case 6: return QStringLiteral("CameraLinkHS");
    case 7: return QStringLiteral("USB");
    case 8: return QStringLiteral("Ethernet");
    case 9: return QStringLiteral("PCI");
    default: return QStringLiteral("Other");
    }
}

bool findFeature(KstCPP::Interface& iface, const char* name, KstCPP::FeaturePtr& feature)
{
    // A lookup counts as found only when the code is zero and the pointer is non-null.
    return iface.GetFeatureByName(name, feature) == 0 && feature;
}

QString featureText(const KstCPP::Feature& feature, bool& ok)
{
    QString text;
    // On failure ok is false and the returned text is empty.
    ok = readKstText([&](char* b, uint32_t& l) { return feature.GetValue(b, l); }, text) == 0;
    return text;
}

// The vendor name as the camera's interface lists it: the "DeviceVendorName" of the device-list
// entry whose "DeviceID" is the camera's ID. Without a matching entry, the current value of
// "DeviceVendorName", i.e. that of the last entry selected. The walk takes at most `cameraCount`
// entries, the cameras the scan lists (no interface carries more), whatever range the selector
// claims.
QString vendorName(const KstCPP::CameraPtr& camera, uint32_t cameraCount)
{
    if (!camera)
        return {};
    KstCPP::InterfacePtr iface;
    if (camera->GetInterface(iface) != 0 || !iface)
        return {};
    QString id;
    // Without an ID there is nothing to match an entry against, so the vendor is empty.
    if (readKstText([&](char* b, uint32_t& l) { return camera->GetID(b, l, false); }, id) != 0 || id.isEmpty())
        return {};

    KstCPP::FeaturePtr vendor;
    if (!findFeature(*iface, "DeviceVendorName", vendor))
        return {};
    KstCPP::FeaturePtr updateList, selector, deviceId;
    if (findFeature(*iface, "DeviceUpdateList", updateList) && findFeature(*iface, "DeviceSelector", selector)
        && findFeature(*iface, "DeviceID", deviceId)) {
        int64_t minimum = 0, maximum = -1;
        // The device list is refreshed before the selector's range is read; a range whose maximum
        // is below its minimum skips the walk.
        if (updateList->RunCommand() == 0 && selector->GetRange(minimum, maximum) == 0 && minimum <= maximum) {
            // Counted from the minimum, so that neither the index nor the span overflows.
            const uint64_t lastStep = uint64_t(maximum) - uint64_t(minimum);
            // With 3 cameras and a range of 0 to 100, only selector values 0, 1 and 2 are tried.
            for (uint64_t step = 0; step < cameraCount && step <= lastStep; ++step) {
                // An entry the selector refuses is skipped, and the walk moves on to the next one.
                if (selector->SetValue(minimum + int64_t(step)) != 0)
                    continue;
                bool ok = false;
                // A failed ID read skips the entry just as a mismatch does.
                if (featureText(*deviceId, ok) != id || !ok)
                    continue;
                const QString name = featureText(*vendor, ok);
                if (ok)
                    return name;
                // The matching entry's vendor could not be read, so the walk stops and falls back
                // to the current value below.
                break;
            }
        }
    }
    bool ok = false;
    const QString current = featureText(*vendor, ok);
    return ok ? current : QString();
}

}  // namespace

KestraCameraProvider::KestraCameraProvider() : system(&KstCPP::KstSystem::GetInstance()) {}

QVector<CameraInfo> KestraCameraProvider::listCameras() const
{
    QVector<CameraInfo> cameras;
    // The handle count is capped at kMaxCameras by the call.
    const std::vector<KstCPP::CameraPtr> handles = Rovik::readCameraList(*system, kMaxCameras);
    for (const KstCPP::CameraPtr& camera : handles) {
        CameraInfo info;
        if (camera) {
            // A failed read leaves its field empty, since readKstText sets the text only on
            // success.
            readKstText([&](char* b, uint32_t& l) { return camera->GetID(b, l, false); }, info.id);
            readKstText([&](char* b, uint32_t& l) { return camera->GetModel(b, l); }, info.modelName);
            readKstText([&](char* b, uint32_t& l) { return camera->GetName(b, l); }, info.name);
            readKstText([&](char* b, uint32_t& l) { return camera->GetSerialNumber(b, l); }, info.serialNumber);
        }
        // The handle count bounds each device-list walk in vendorName; a null handle gets an empty
        // vendor.
        info.vendorName = vendorName(camera, uint32_t(handles.size()));
        KstTransportLayerType type = 0;
        // A null handle or a failed type read passes 0, which gives "Other".
        info.interfaceType = transportName(camera && camera->GetInterfaceType(type) == 0 ? type : 0);
        cameras.append(info);
    }
    return cameras;
}
