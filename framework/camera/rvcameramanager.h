#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ApiController;
class RVCamera;

// Opens cameras with full access by extended ID and wraps them in RVCamera objects.
class RVCameraManager : public QObject
{
    Q_OBJECT

public:
    RVCameraManager(std::shared_ptr<ApiController> controller, QObject* parent = nullptr);
    ~RVCameraManager() override;

    // A new camera object without parent, owned by the caller; null when opening failed (the
    // controller has reported why).
    RVCamera* Open(const QString& extendedId);
    bool Close(const QString& extendedId);

private:
    std::shared_ptr<ApiController> apiController;
};
