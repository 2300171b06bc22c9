/*
 * Wraps the camera system for the rest of the framework. The constructor creates both observers
 * and routes the camera observer's signal to OnCameraListChanged, and enableAutomaticDiscovery
 * registers or unregisters both observers with the system. UpdateCamerasList replaces the cached
 * camera vector under camerasMutex, and GetCameraModel returns a copy of it under the same lock.
 * Camera texts are read through readText, and each failure the user should see goes through
 * emitApiError, which turns the SDK code into a message and emits ApiError. Plug-in, plug-out and
 * open-state events become CameraAdded, CameraRemoved and CameraOpenStateChanged, each carrying a
 * CameraInfoMap.
 */
#include "ApiController.h"

#include "CameraObserver.h"
#include "InterfaceObserver.h"
#include "TwoCallText.h"
#include "cameralist.h"

#include <QMutexLocker>

#include <limits>

namespace {

// These are the SDK codes this file returns or reports itself. ErrorCodeToMessage reads -5 as
// device not open and -4 as invalid handle, while -30 and -23 fall to its Unknown text.
constexpr KstErrorType kDeviceNotOpen = -5;
constexpr KstErrorType kBadHandle = -4;
constexpr KstErrorType kNoInterface = -30;
constexpr KstErrorType kUnknownCamera = -23;

// A text of the camera system as UTF-8; `text` changes only on success.
template <typename Query>
KstErrorType readText(Query query, QString& text)
{
    // bytes is decoded only after readTwoCallText succeeds. A failed read therefore leaves the
    // caller's text as it was, which may be a value from an earlier field.
    QByteArray bytes;
    const KstErrorType result = readTwoCallText(query, bytes);
    if (result == 0)
        text = QString::fromUtf8(bytes);
    return result;
}

} // namespace

ApiController::ApiController(QObject* parent)
    : QObject(parent)
    , system(KstCPP::KstSystem::GetInstance())
{
    // The types are registered by name so that queued connections can copy them between threads.
    qRegisterMetaType<KstCPP::CameraPtr>("KstCPP::CameraPtr");
    qRegisterMetaType<KstCPP::InterfacePtr>("KstCPP::InterfacePtr");
    qRegisterMetaType<KstCPP::UpdateTriggerType>("KstCPP::UpdateTriggerType");

    // The observers are only created here. Registration with the system happens only in
    // enableAutomaticDiscovery.
    interfaceObserver = std::make_shared<InterfaceObserver>();
    cameraObserver = std::make_shared<CameraObserver>();
    // With AutoConnection the call is direct when the observer emits on the controller's thread
    // and queued otherwise. Either way, OnCameraListChanged runs on the controller's thread.
    connect(cameraObserver.get(), &CameraObserver::CameraListChangedSignal, this,
            &ApiController::OnCameraListChanged, Qt::AutoConnection);
}

ApiController::~ApiController()
{
    // No callback may reach a half-destroyed controller: stop them before anything goes.
    disconnect(cameraObserver.get(), nullptr, this, nullptr);
    // Both unregistrations run even if discovery was never enabled; their results are ignored.
    system.UnregisterCameraListObserver(cameraObserver);
    system.UnregisterInterfaceListObserver(interfaceObserver);

    {
        // The cameras are closed under the lock, so UpdateCamerasList cannot replace the vector
        // during the loop. Null entries are skipped and Close results are ignored.
        QMutexLocker lock(&camerasMutex);
        for (const KstCPP::CameraPtr& camera : cameras) {
            if (camera)
                camera->Close();
        }
    }
    cameras.clear();
    // The observers are released last, after the system has been told to drop them.
    interfaceObserver.reset();
    cameraObserver.reset();
}

KstErrorType ApiController::enableAutomaticDiscovery(bool enable)
{
    // Camera list first; its failure is reported too, not only the interface list's.
    const KstErrorType cameraList = enable ? system.RegisterCameraListObserver(cameraObserver)
                                           : system.UnregisterCameraListObserver(cameraObserver);
    const KstErrorType interfaceList = enable ? system.RegisterInterfaceListObserver(interfaceObserver)
                                              : system.UnregisterInterfaceListObserver(interfaceObserver);
    // Both calls always run. For example, camera list -6 with interface list -7 returns -6, while
    // camera list 0 with interface list -7 returns -7.
    return cameraList != 0 ? cameraList : interfaceList;
}

std::vector<KstCPP::CameraPtr> ApiController::UpdateCamerasList()
{
    // The lock covers the whole replacement, so GetCameraModel never sees the vector cleared but
    // not yet refilled.
    QMutexLocker lock(&camerasMutex);
    cameras.clear();
    // No bound of our own on the count: a list that memory cannot take is an empty one.
    cameras = Rovik::readCameraList(system, std::numeric_limits<uint32_t>::max());
    // The caller gets a copy, and the cached vector stays for GetCameraModel and the destructor.
    return cameras;
}

CameraInfoMap ApiController::GetCameraInfo(KstCPP::CameraPtr camera)
{
    CameraInfoMap info;
    QString text;

    // A null camera reports kBadHandle and returns an empty map. Only a missing extended ID ends
    // the record early.
    KstErrorType result = camera ? readText([&](char* b, uint32_t& l) { return camera->GetID(b, l, true); }, text)
                                 : kBadHandle;
    if (result != 0) {
        emitApiError(result, tr("Failed to get camera extended ID"));
        return info;
    }
    const QString extendedId = text;
    info.insert("Extended ID", extendedId);

    result = readText([&](char* b, uint32_t& l) { return camera->GetID(b, l, false); }, text);
    // A failed plain ID is reported but does not stop the record. text still holds the extended
    // ID, so Camera ID repeats it and later messages name the camera by it.
    if (result != 0)
        emitApiError(result, tr("Failed to get camera ID for %1").arg(extendedId));
    const QString cameraId = text;
    info.insert("Camera ID", cameraId);

    // A field that cannot be read is reported and left empty.
    const auto insertText = [&](const char* key, const QString& failure, auto query) {
        QString value;
        const KstErrorType error = readText(query, value);
        if (error != 0)
            emitApiError(error, failure.arg(cameraId));
        info.insert(key, value);
    };
    insertText("Model Name", tr("Failed to get camera model for %1"),
               [&](char* b, uint32_t& l) { return camera->GetModel(b, l); });
    insertText("Camera Name", tr("Failed to get camera name for %1"),
               [&](char* b, uint32_t& l) { return camera->GetName(b, l); });
    insertText("Serial No.", tr("Failed to get camera serial number for %1"),
               [&](char* b, uint32_t& l) { return camera->GetSerialNumber(b, l); });

    // text is cleared so that a failed interface lookup inserts an empty Interface entry instead
    // of the camera ID.
    text.clear();
    KstCPP::InterfacePtr iface;
    // A call that succeeds but hands back no interface still counts as a failure, reported with
    // kNoInterface.
    if (camera->GetInterface(iface) != 0 || !iface)
        result = kNoInterface;
    else
        result = readText([&](char* b, uint32_t& l) { return iface->GetID(b, l); }, text);
    if (result != 0)
        emitApiError(result, tr("Failed to get camera interface ID for %1").arg(cameraId));
    info.insert("Interface", text);

    text.clear();
    KstCPP::TransportLayerPtr transportLayer;
    result = camera->GetTransportLayer(transportLayer);
    // A null transport layer after a successful call is treated like a failed call.
    if (result == 0 && !transportLayer)
        result = kNoInterface;
    if (result != 0) {
        emitApiError(result, tr("Failed to get camera transport layer for %1").arg(cameraId));
        // On failure only an empty TL Path is inserted, and the Transport Layer key stays absent
        // from the map.
        info.insert("TL Path", QString());
    } else {
        insertText("Transport Layer", tr("Failed to get camera transport layer name for %1"),
                   [&](char* b, uint32_t& l) { return transportLayer->GetName(b, l); });
        insertText("TL Path", tr("Failed to get camera TL path for %1"),
                   [&](char* b, uint32_t& l) { return transportLayer->GetPath(b, l); });
    }

    KstAccessModeType access = 0;
    result = camera->GetPermittedAccess(access);
    if (result != 0) {
        emitApiError(result, tr("Failed to get camera access mode for %1").arg(cameraId));
        // access is zeroed after a failed query, so Full Access is then false.
        access = 0;
    }
    // Either the full or the lite access bit makes Full Access true.
    info.insert("Full Access", (access & (KstAccessModeFull | KstAccessModeLite)) != 0);
    return info;
}

KstCPP::CameraPtr ApiController::GetCameraPtr(const QString& extendedId)
{
    KstCPP::CameraPtr camera;
    const KstErrorType result = system.GetCameraByID(extendedId.toUtf8().constData(), camera);
    if (result != 0) {
        // The pointer is reset on failure, so callers can test the pointer alone.
        camera.reset();
        emitApiError(result, tr("Failed to get camera for %1").arg(extendedId));
    }
    return camera;
}

KstCPP::CameraPtr ApiController::OpenCamera(const QString& extendedId)
{
    KstCPP::CameraPtr camera = GetCameraPtr(extendedId);
    // GetCameraPtr has already reported the failure.
    if (!camera)
        return nullptr;
    // The camera is opened for full access. Any failure is reported and gives null, so callers
    // check only the pointer.
    const KstErrorType result = camera->Open(KstAccessModeFull);
    if (result != 0) {
        emitApiError(result, tr("Failed to open camera %1").arg(extendedId));
        return nullptr;
    }
    return camera;
}

KstErrorType ApiController::CloseCamera(const QString& extendedId)
{
    KstCPP::CameraPtr camera = GetCameraPtr(extendedId);
    // Only GetCameraPtr's own message is emitted before kUnknownCamera is returned.
    if (!camera)
        return kUnknownCamera;
    const KstErrorType result = camera->Close();
    // A camera that is not open counts as closed, so closing twice returns 0 both times.
    if (result == 0 || result == kDeviceNotOpen)
        return 0;
    emitApiError(result, tr("Failed to close camera %1").arg(extendedId));
    return result;
}

QString ApiController::ErrorCodeToMessage(KstErrorType code) const
{
    // Kept untranslated: they name SDK codes.
    switch (code) {
    case 0: return QStringLiteral("Success.");
    case -1: return QStringLiteral("Unexpected fault in KstApi or driver.");
    case -2: return QStringLiteral("API not started.");
    case -3: return QStringLiteral("Not found.");
    case -4: return QStringLiteral("Invalid handle ");
    case -5: return QStringLiteral("Device not open.");
    case -6: return QStringLiteral("Invalid access.");
    case -7: return QStringLiteral("Bad parameter.");
    case -8: return QStringLiteral("Wrong DLL version.");
    case -9: return QStringLiteral("More data returned than memory provided.");
    case -10: return QStringLiteral("Wrong type.");
    case -11: return QStringLiteral("Invalid value.");
    case -12: return QStringLiteral("Timeout.");
    case -13: return QStringLiteral("TL error.");
    case -14: return QStringLiteral("Resource not available.");
    case -15: return QStringLiteral("Invalid call.");
    case -16: return QStringLiteral("TL not loaded.");
    case -17: return QStringLiteral("Not implemented.");
    case -18: return QStringLiteral("Not supported.");
    // Any code outside 0 to -18 reads Unknown, including this file's own -23 and -30.
    default: return QStringLiteral("Unknown");
    }
}

void ApiController::emitApiError(KstErrorType code, const QString& context)
{
    const QString codeText = ErrorCodeToMessage(code);
    // With an empty context, -3 gives "Error: Not found.". Otherwise -12 gives, for example,
    // "Failed to open camera X (error: Timeout.)".
    emit ApiError(context.isEmpty() ? tr("Error: %1").arg(codeText) : tr("%1 (error: %2)").arg(context, codeText));
}

QString ApiController::GetVersion() const
{
    KstVersionInfo version{};
    // A failed query gives 0.0.0 rather than an empty text.
    if (system.QueryVersion(version) != 0)
        return QStringLiteral("0.0.0");
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

std::vector<KstCPP::CameraPtr> ApiController::GetCameraModel()
{
    // The copy is taken under the lock, so the caller may keep it while the list is replaced.
    QMutexLocker lock(&camerasMutex);
    return cameras;
}

void ApiController::OnCameraListChanged(KstCPP::CameraPtr pCamera, KstCPP::UpdateTriggerType reason)
{
    switch (reason) {
    case KstCPP::UpdateTriggerPluggedIn:
        // For a null camera GetCameraInfo reports kBadHandle, and its empty map is still emitted.
        emit CameraAdded(GetCameraInfo(pCamera));
        break;
    case KstCPP::UpdateTriggerPluggedOut: {
        // For a removed camera only the extended ID and name are read, not the full record.
        // Without an ID nothing is emitted.
        if (!pCamera)
            return;
        QString text;
        if (readText([&](char* b, uint32_t& l) { return pCamera->GetID(b, l, true); }, text) != 0)
            return;
        CameraInfoMap record;
        record.insert("Extended ID", text);
        // A name that cannot be read leaves that key out of the record.
        if (readText([&](char* b, uint32_t& l) { return pCamera->GetName(b, l); }, text) == 0)
            record.insert("Camera Name", text);
        emit CameraRemoved(record);
        break;
    }
    case KstCPP::UpdateTriggerOpenStateChanged:
        emit CameraOpenStateChanged(GetCameraInfo(pCamera));
        break;
    // Any other trigger is ignored.
    default:
        break;
    }
}
