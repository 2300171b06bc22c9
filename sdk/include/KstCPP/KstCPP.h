#pragma once
// KstCPP: the class interface of the Kestra camera SDK, over the flat interface KstC.
// Every call returns a KstErrorType (0 success, negative failure) and never throws.

#include <KstCPP/Camera.h>
#include <KstCPP/EnumEntry.h>
#include <KstCPP/Feature.h>
#include <KstCPP/FeatureContainer.h>
#include <KstCPP/Frame.h>
#include <KstCPP/ICameraListObserver.h>
#include <KstCPP/IInterfaceListObserver.h>
#include <KstCPP/Interface.h>
#include <KstCPP/KstCPPCommon.h>
#include <KstCPP/KstSystem.h>
#include <KstCPP/Stream.h>
#include <KstCPP/TransportLayer.h>
