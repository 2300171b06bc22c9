#pragma once

#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

#include <KstCPP/KstCPP.h>

class CameraObserver;
class InterfaceObserver;

// One camera as the lists show it: "Extended ID", "Camera ID", "Model Name", "Camera Name",
// "Serial No.", "Interface", "Transport Layer", "TL Path" (texts) and "Full Access" (bool).
typedef QMap<QString, QVariant> CameraInfoMap;

Q_DECLARE_METATYPE(KstCPP::CameraPtr)
Q_DECLARE_METATYPE(KstCPP::InterfacePtr)
Q_DECLARE_METATYPE(KstCPP::UpdateTriggerType)

// The framework's single front of the camera system: camera list, camera records, open and
// close by extended ID, SDK codes as texts, plug notifications as signals on the GUI thread.
class ApiController : public QObject
{
    Q_OBJECT

public:
    explicit ApiController(QObject* parent = nullptr);
    ~ApiController() override;

    KstErrorType enableAutomaticDiscovery(bool enable);
    std::vector<KstCPP::CameraPtr> UpdateCamerasList();
    CameraInfoMap GetCameraInfo(KstCPP::CameraPtr camera);
    KstCPP::CameraPtr GetCameraPtr(const QString& extendedId);
    KstCPP::CameraPtr OpenCamera(const QString& extendedId);
    KstErrorType CloseCamera(const QString& extendedId);

    QString ErrorCodeToMessage(KstErrorType code) const;
    void emitApiError(KstErrorType code, const QString& context);

    QString GetVersion() const;
    std::vector<KstCPP::CameraPtr> GetCameraModel();

signals:
    void CameraAdded(QVariantMap cameraInfo);
    void CameraRemoved(QVariantMap cameraInfo);
    void CameraOpenStateChanged(QVariantMap cameraInfo);
    void ApiError(QString error);

public slots:
    void OnCameraListChanged(KstCPP::CameraPtr pCamera, KstCPP::UpdateTriggerType reason);

private:
    KstCPP::KstSystem& system;
    std::shared_ptr<CameraObserver> cameraObserver;
    std::shared_ptr<InterfaceObserver> interfaceObserver;
    std::vector<KstCPP::CameraPtr> cameras;
    QMutex camerasMutex;
};
