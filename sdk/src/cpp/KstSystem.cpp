/*
 * Process-wide front of the camera SDK: passes startup, shutdown, version and listing to the flat
 * Kst calls, and maps each raw handle to one shared wrapper, made on first lookup and kept
 * afterwards, so lists and callbacks hand out the same Camera, Interface, TransportLayer or Stream
 * objects. List-change observers are registered with the flat layer through a heap registration
 * that serves as callback context, and the OnCameraListChanged and OnInterfaceListChanged
 * trampolines turn each notification into a wrapper lookup and a virtual call. objectsMutex guards
 * the wrappers and observersMutex guards the registrations.
 */
#include <KstCPP/KstSystem.h>
#include <KstCPP/Stream.h>

#include "TextCall.h"

#include <map>
#include <mutex>

namespace KstCPP {

namespace {

// Heap registration whose address is the callback context: moving the unique_ptr out of the map in
// RemoveObserver keeps that address, so removal passes the flat layer the same context that
// registration did.
struct CameraRegistration {
    ICameraListObserverPtr observer;
};

struct InterfaceRegistration {
    IInterfaceListObserverPtr observer;
};

// The trampolines take only objectsMutex, through the lookup, and never observersMutex, so
// AddObserver can hold that lock across add(); a null camera handle reaches the observer as a null
// CameraPtr.
void OnCameraListChanged(KstHandle camera, KstUpdateTriggerType reason, void* context) {
    // A copy: the observer may unregister itself from inside its callback.
    ICameraListObserverPtr observer = static_cast<CameraRegistration*>(context)->observer;
    CameraPtr ptr = KstSystem::GetInstance().CameraForHandle(camera);
    observer->CameraListChanged(ptr, static_cast<UpdateTriggerType>(reason));
}

void OnInterfaceListChanged(KstHandle iface, KstUpdateTriggerType reason, void* context) {
    IInterfaceListObserverPtr observer = static_cast<InterfaceRegistration*>(context)->observer;
    InterfacePtr ptr = KstSystem::GetInstance().InterfaceForHandle(iface);
    observer->InterfaceListChanged(ptr, static_cast<UpdateTriggerType>(reason));
}

// A null handle gives nullptr without locking. operator[] adds an empty slot for a new handle, and
// the slot is filled once, so the first lookup of a handle creates its wrapper and every later
// lookup returns that same object.
template <typename T>
std::shared_ptr<T> Lookup(std::mutex& mutex, std::map<KstHandle, std::shared_ptr<T>>& objects, KstHandle handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = objects[handle];
    if (!slot) slot = std::make_shared<T>(handle);
    return slot;
}

// A null observer gives BadParameter, and registering the same observer again gives InvalidCall.
// The lock stays held across add() so two threads cannot both register one observer; the
// registration is kept only if add() succeeds and is otherwise freed on return.
template <typename Observer, typename Registration, typename Callback>
KstErrorType AddObserver(std::mutex& mutex, std::map<Observer*, std::unique_ptr<Registration>>& registrations,
                         const std::shared_ptr<Observer>& observer, KstErrorType (*add)(Callback, void*),
                         Callback callback) {
    if (!observer) return KstErrorBadParameter;
    std::unique_lock<std::mutex> lock(mutex);
    if (registrations.count(observer.get())) return KstErrorInvalidCall;
    auto registration = std::make_unique<Registration>();
    registration->observer = observer;
    KstErrorType err = add(callback, registration.get());
    if (err == KstErrorSuccess) registrations[observer.get()] = std::move(registration);
    return err;
}

// An unknown observer gives KstErrorNotFound. NotFound or ApiNotStarted from the flat layer counts
// as already removed; any other error puts the registration back and returns that error. Otherwise
// the registration is freed on return, after remove() has come back.
template <typename Observer, typename Registration, typename Callback>
KstErrorType RemoveObserver(std::mutex& mutex, std::map<Observer*, std::unique_ptr<Registration>>& registrations,
                            const std::shared_ptr<Observer>& observer, KstErrorType (*remove)(Callback, void*),
                            Callback callback) {
    if (!observer) return KstErrorBadParameter;
    std::unique_ptr<Registration> registration;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = registrations.find(observer.get());
        if (it == registrations.end()) return KstErrorNotFound;
        registration = std::move(it->second);
        registrations.erase(it);
    }
    // Waits for a running callback of this registration; our lock is not held meanwhile.
    KstErrorType err = remove(callback, registration.get());
    if (err != KstErrorSuccess && err != KstErrorNotFound && err != KstErrorApiNotStarted) {
        std::lock_guard<std::mutex> lock(mutex);
        registrations[observer.get()] = std::move(registration);
        return err;
    }
    return KstErrorSuccess;
}

}  // namespace

// Pimpl state reached only through d; the object maps are filled by Lookup and never emptied here.
struct KstSystem::Private {
    std::mutex objectsMutex;  // guards the four object maps
    std::map<KstHandle, CameraPtr> cameras;
    std::map<KstHandle, InterfacePtr> interfaces;
    std::map<KstHandle, TransportLayerPtr> layers;
    std::map<KstHandle, StreamPtr> streams;

    std::mutex observersMutex;  // guards the registrations; never held during a callback
    std::map<ICameraListObserver*, std::unique_ptr<CameraRegistration>> cameraObservers;
    std::map<IInterfaceListObserver*, std::unique_ptr<InterfaceRegistration>> interfaceObservers;
};

KstSystem::KstSystem() : d(new Private) {}

KstSystem::~KstSystem() {
    // The process is ending; the engine stops its own thread at exit.
    delete d;
}

KstSystem& KstSystem::GetInstance() {
    // Never destroyed: callbacks may still reach it while static objects are torn down.
    static KstSystem* instance = new KstSystem;
    return *instance;
}

KstErrorType KstSystem::Startup() { return KstStartup(); }

// The flat shutdown runs first and its error is returned, but the registrations are dropped either
// way: they are swapped out under the lock and destroyed when the local maps end, so observers are
// released with observersMutex free.
KstErrorType KstSystem::Shutdown() {
    KstErrorType err = KstShutdown();
    // KstShutdown has stopped the notification thread, so no callback uses these any more.
    std::map<ICameraListObserver*, std::unique_ptr<CameraRegistration>> cameraObservers;
    std::map<IInterfaceListObserver*, std::unique_ptr<InterfaceRegistration>> interfaceObservers;
    {
        std::lock_guard<std::mutex> lock(d->observersMutex);
        cameraObservers.swap(d->cameraObservers);
        interfaceObservers.swap(d->interfaceObservers);
    }
    return err;
}

KstErrorType KstSystem::QueryVersion(KstVersionInfo& version) const {
    return KstVersionQuery(&version, sizeof(version));
}

// Array form through FillObjects: a null array reports the count, and too small a count gives
// KstErrorMoreData with the needed count.
template <typename Ptr, typename Make>
static KstErrorType FillList(KstErrorType (*list)(KstHandle*, uint32_t*), Ptr* out, uint32_t& count, Make make) {
    return detail::FillObjects(list, out, count, make);
}

// Uses ReadHandles' retry when the list grows between count and fill, maps every handle through
// make, and replaces out only on success.
template <typename Vector, typename Make>
static KstErrorType FillVector(KstErrorType (*list)(KstHandle*, uint32_t*), Vector& out, Make make) {
    std::vector<KstHandle> handles;
    KstErrorType err = detail::ReadHandles(list, handles);
    if (err != KstErrorSuccess) return err;
    Vector result;
    for (KstHandle h : handles) result.push_back(make(h));
    out.swap(result);
    return KstErrorSuccess;
}

// Each handle goes through CameraForHandle, so lists and list-change callbacks share one Camera
// object per handle.
KstErrorType KstSystem::GetCameras(CameraPtr* cameras, uint32_t& count) {
    return FillList(KstCamerasList, cameras, count, [this](KstHandle h) { return CameraForHandle(h); });
}

KstErrorType KstSystem::GetCameras(CameraPtrVector& cameras) {
    return FillVector(KstCamerasList, cameras, [this](KstHandle h) { return CameraForHandle(h); });
}

KstErrorType KstSystem::GetInterfaces(InterfacePtr* interfaces, uint32_t& count) {
    return FillList(KstInterfacesList, interfaces, count, [this](KstHandle h) { return InterfaceForHandle(h); });
}

KstErrorType KstSystem::GetInterfaces(InterfacePtrVector& interfaces) {
    return FillVector(KstInterfacesList, interfaces, [this](KstHandle h) { return InterfaceForHandle(h); });
}

KstErrorType KstSystem::GetTransportLayers(TransportLayerPtr* layers, uint32_t& count) {
    return FillList(KstTransportLayersList, layers, count, [this](KstHandle h) { return TransportLayerForHandle(h); });
}

KstErrorType KstSystem::GetTransportLayers(TransportLayerPtrVector& layers) {
    return FillVector(KstTransportLayersList, layers, [this](KstHandle h) { return TransportLayerForHandle(h); });
}

// camera changes only when the ID resolves; a null ID is refused before the flat call.
KstErrorType KstSystem::GetCameraByID(const char* id, CameraPtr& camera) {
    if (id == nullptr) return KstErrorBadParameter;
    KstHandle h = nullptr;
    KstErrorType err = KstCameraByID(id, &h);
    if (err != KstErrorSuccess) return err;
    camera = CameraForHandle(h);
    return KstErrorSuccess;
}

KstErrorType KstSystem::RegisterCameraListObserver(const ICameraListObserverPtr& observer) {
    return AddObserver(d->observersMutex, d->cameraObservers, observer, KstRegisterCameraListCallback,
                       OnCameraListChanged);
}

KstErrorType KstSystem::UnregisterCameraListObserver(const ICameraListObserverPtr& observer) {
    return RemoveObserver(d->observersMutex, d->cameraObservers, observer, KstUnregisterCameraListCallback,
                          OnCameraListChanged);
}

KstErrorType KstSystem::RegisterInterfaceListObserver(const IInterfaceListObserverPtr& observer) {
    return AddObserver(d->observersMutex, d->interfaceObservers, observer, KstRegisterInterfaceListCallback,
                       OnInterfaceListChanged);
}

KstErrorType KstSystem::UnregisterInterfaceListObserver(const IInterfaceListObserverPtr& observer) {
    return RemoveObserver(d->observersMutex, d->interfaceObservers, observer, KstUnregisterInterfaceListCallback,
                          OnInterfaceListChanged);
}

CameraPtr KstSystem::CameraForHandle(KstHandle handle) { return Lookup(d->objectsMutex, d->cameras, handle); }

InterfacePtr KstSystem::InterfaceForHandle(KstHandle handle) {
    return Lookup(d->objectsMutex, d->interfaces, handle);
}

TransportLayerPtr KstSystem::TransportLayerForHandle(KstHandle handle) {
    return Lookup(d->objectsMutex, d->layers, handle);
}

StreamPtr KstSystem::StreamForHandle(KstHandle handle) { return Lookup(d->objectsMutex, d->streams, handle); }

}  // namespace KstCPP
