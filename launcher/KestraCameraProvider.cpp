#include "KestraCameraProvider.h"

#include <KstCPP/KstCPP.h>

KestraCameraProvider::KestraCameraProvider() : system(&KstCPP::KstSystem::GetInstance()) {}
QVector<CameraInfo> KestraCameraProvider::listCameras() const { return {}; }
