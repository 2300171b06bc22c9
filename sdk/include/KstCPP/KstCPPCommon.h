/*
 * Shared vocabulary of the class interface. It brings the flat KstC enumerations into namespace
 * KstCPP and declares the list-observer reasons and frame allocation modes. It forward-declares
 * each class and gives most of them a std::shared_ptr typedef and a vector form, so headers can
 * name one another's pointer types without including one another.
 */
#pragma once
// Shared types of the class interface: pointer typedefs, vectors and enumerations.

#include <KstC/KstC.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace KstCPP {

using ::KstAccessModeType;
using ::KstErrorType;
using ::KstFeatureDataType;
using ::KstFrameStatusType;
using ::KstTransportLayerType;

// Reason of a list observer call.
enum UpdateTriggerType {
    UpdateTriggerPluggedIn = 0,
    UpdateTriggerPluggedOut = 1,
    // There is no value 2: the open-state reason is 3, the numbering ICameraListObserver documents
    // for its reason argument.
    UpdateTriggerOpenStateChanged = 3
};

enum FrameAllocationMode {
    FrameAllocation_AnnounceFrame = 0,
    FrameAllocation_AllocAndAnnounceFrame = 1
};

class Camera;
// EnumEntry alone gets no shared-pointer typedef: EnumEntryVector below holds entries by value.
class EnumEntry;
class Feature;
class FeatureContainer;
class Frame;
class ICameraListObserver;
class IInterfaceListObserver;
class Interface;
class KstSystem;
class Stream;
class TransportLayer;

using CameraPtr = std::shared_ptr<Camera>;
using FeaturePtr = std::shared_ptr<Feature>;
using FeatureContainerPtr = std::shared_ptr<FeatureContainer>;
using FramePtr = std::shared_ptr<Frame>;
using ICameraListObserverPtr = std::shared_ptr<ICameraListObserver>;
using IInterfaceListObserverPtr = std::shared_ptr<IInterfaceListObserver>;
using InterfacePtr = std::shared_ptr<Interface>;
using StreamPtr = std::shared_ptr<Stream>;
using TransportLayerPtr = std::shared_ptr<TransportLayer>;

using CameraPtrVector = std::vector<CameraPtr>;
using EnumEntryVector = std::vector<EnumEntry>;
using FeaturePtrVector = std::vector<FeaturePtr>;
using InterfacePtrVector = std::vector<InterfacePtr>;
using StreamPtrVector = std::vector<StreamPtr>;
using TransportLayerPtrVector = std::vector<TransportLayerPtr>;

}  // namespace KstCPP
