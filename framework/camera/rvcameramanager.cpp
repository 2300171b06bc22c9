/*
 * Opens cameras through the shared ApiController and hands each back wrapped in a new RVCamera;
 * closing goes by the same extended ID. Without a controller both calls fail at once.
 */
#include "rvcameramanager.h"

#include "ApiController.h"
#include "rvcamera.h"

RVCameraManager::RVCameraManager(std::shared_ptr<ApiController> controller, QObject* parent)
    : QObject(parent)
    , apiController(std::move(controller))
{
}

RVCameraManager::~RVCameraManager() = default;

RVCamera* RVCameraManager::Open(const QString& extendedId)
{
    if (!apiController)
        return nullptr;
    KstCPP::CameraPtr camera = apiController->OpenCamera(extendedId);
    return camera ? new RVCamera(camera) : nullptr;
}

bool RVCameraManager::Close(const QString& extendedId)
{
    // A controller result of 0 counts as closed.
    return apiController && apiController->CloseCamera(extendedId) == 0;
}
