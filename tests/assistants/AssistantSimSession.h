#pragma once
// The camera system with the controller and manager that open cameras, as an assistant's tool
// window has them, for the assistants' tests on the simulated cameras.

#include "ApiController.h"
#include "rvcamera.h"
#include "rvcameramanager.h"

#include <KstCPP/KstCPP.h>

#include <memory>

class AssistantSimSession
{
public:
    AssistantSimSession()
    {
        KstCPP::KstSystem::GetInstance().Startup();
        controller = std::make_shared<ApiController>();
        manager = std::make_unique<RVCameraManager>(controller);
    }
    ~AssistantSimSession()
    {
        manager.reset();
        controller.reset();
        KstCPP::KstSystem::GetInstance().Shutdown();
    }
    AssistantSimSession(const AssistantSimSession&) = delete;
    AssistantSimSession& operator=(const AssistantSimSession&) = delete;

    RVCamera* open(const QString& extendedId) { return manager->Open(extendedId); }
    bool close(const QString& extendedId) { return manager->Close(extendedId); }

    std::shared_ptr<ApiController> controller;
    std::unique_ptr<RVCameraManager> manager;
};
