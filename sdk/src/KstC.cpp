// The flat interface: argument checks, locking, faults and logging around the engine.

#include "Engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace kstsim;

namespace {

using Lock = std::lock_guard<std::mutex>;

// Every entry point reaches the one process-wide engine. Most take its mutex before touching any
// object. Shutdown and the callback registrations call in without it, as the engine requires for
// those calls.
Engine& engine() { return Engine::instance(); }

// Follows the two-call size protocol. With no buffer it reports the text length, not counting the
// terminator, and succeeds. A null length pointer is the only hard error.
KstErrorType copyText(const std::string& text, char* buffer, uint32_t* length) {
    if (length == nullptr) return KstErrorBadParameter;
    const uint32_t needed = static_cast<uint32_t>(text.size());
    if (buffer == nullptr) {
        *length = needed;
        return KstErrorSuccess;
    }
    // The buffer must hold the text plus its terminator. For "abc", *length 3 gives MoreData with
    // *length set to 3, while *length 4 copies four bytes and leaves *length at 3.
    if (*length < needed + 1u) {
        *length = needed;
        return KstErrorMoreData;
    }
    std::memcpy(buffer, text.c_str(), needed + 1u);
    *length = needed;
    return KstErrorSuccess;
}

// The same two-call protocol for handle lists, except no terminator is written, so a count of
// exactly n is enough. On MoreData nothing is copied. T must convert to KstHandle, because the
// vectors hold object pointers and those pointers are the handles themselves.
template <typename T>
KstErrorType copyList(const std::vector<T>& items, KstHandle* list, uint32_t* count) {
    if (count == nullptr) return KstErrorBadParameter;
    const uint32_t n = static_cast<uint32_t>(items.size());
    if (list == nullptr) {
        *count = n;
        return KstErrorSuccess;
    }
    if (*count < n) {
        *count = n;
        return KstErrorMoreData;
    }
    for (uint32_t i = 0; i < n; ++i) list[i] = items[i];
    *count = n;
    return KstErrorSuccess;
}

// Formats addresses for the camera log as lowercase hex with a 0x prefix; for example, 4096
// becomes 0x1000.
std::string hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

// Calls on a camera, an interface or a transport layer open alike: take the engine lock, find
// the object by its handle and apply the call's injected fault, if it has one; `body` then runs
// on the object with the lock held.
template <typename T, typename Body>
KstErrorType onObject(KstHandle handle, ObjectKind kind, std::optional<KstSim::Call> call, Body body) {
    Lock lock(engine().mutex);
    T* object = nullptr;
    // An unregistered handle, a handle of another kind, or any call before startup stops here,
    // before the fault check, so an injected fault never hides a bad handle.
    if (KstErrorType err = engine().object(handle, kind, &object)) return err;
    if (call)
        if (KstErrorType err = engine().callFault(object, *call)) return err;
    return body(*object);
}

template <typename Body>
KstErrorType onCamera(KstHandle handle, std::optional<KstSim::Call> call, Body body) {
    return onObject<SimCamera>(handle, ObjectKind::Camera, call, body);
}

// ---- features ----

struct Access {
    // Filled in by the lookup helpers. owner stays null when the handle check fails, and the
    // setters that log on failure test that before using it.
    SimFeature* feature = nullptr;
    SimContainer* owner = nullptr;
};

// A retired feature whose handle is still registered answers as a bad handle, so stale handles are
// refused. Every feature owner is cast to SimContainer here.
KstErrorType lookupFeature(KstHandle handle, Access& a) {
    KstErrorType err = engine().object(handle, ObjectKind::Feature, &a.feature);
    if (err) return err;
    if (a.feature->retired) return KstErrorBadHandle;
    a.owner = static_cast<SimContainer*>(a.feature->owner);
    return KstErrorSuccess;
}

// Matches one type, or either of two. Passing Unknown as the second turns the alternative off, so
// Unknown is never accepted as the second type.
bool typeIs(const SimFeature* f, KstFeatureDataType a, KstFeatureDataType b = KstFeatureDataUnknown) {
    return f->type == a || (b != KstFeatureDataUnknown && f->type == b);
}

// Checks for calls that look at a feature's definition (range, entries) rather than its value.
KstErrorType beginInspect(KstHandle handle, Access& a, KstFeatureDataType type) {
    KstErrorType err = lookupFeature(handle, a);
    if (err) return err;
    // The order is owner read access, then exact type, then the Definition fault. The first
    // failure wins, so a closed owner reports its access error even for a feature of the wrong
    // type.
    if ((err = a.owner->checkAccess(false))) return err;
    if (a.feature->type != type) return KstErrorWrongType;
    KstErrorType code = 0;
    // Faults are found by the owner's faultKey plus the feature name. A once-fault that matches is
    // removed here and does not fire again.
    if (engine().featureFault(a.owner->faultKey(), a.feature->name, KstSim::FeatureFault::Definition, &code, nullptr))
        return code;
    return KstErrorSuccess;
}

// Only the readable and writable queries consult the AccessQuery fault. It can make those two
// report an error while reads and writes of the same feature still work.
KstErrorType accessQueryFault(Access& a) {
    KstErrorType code = 0;
    if (engine().featureFault(a.owner->faultKey(), a.feature->name, KstSim::FeatureFault::AccessQuery, &code, nullptr))
        return code;
    return KstErrorSuccess;
}

// Common checks before a value is read.
KstErrorType beginRead(KstHandle handle, Access& a, KstFeatureDataType type,
                       KstFeatureDataType alsoType = KstFeatureDataUnknown) {
    KstErrorType err = lookupFeature(handle, a);
    if (err) return err;
    if ((err = a.owner->checkAccess(false))) return err;
    if (!typeIs(a.feature, type, alsoType)) return KstErrorWrongType;
    // The type is checked before readability, so an unreadable feature of the wrong type reports
    // WrongType rather than InvalidAccess.
    if (!a.feature->readable) return KstErrorInvalidAccess;
    KstErrorType code = 0;
    if (engine().featureFault(a.owner->faultKey(), a.feature->name, KstSim::FeatureFault::Get, &code, nullptr))
        return code;
    // After every check and the Get fault, the owner may update the stored value before the body
    // copies it. An error from refresh ends the read with that code.
    return a.owner->refresh(*a.feature);
}

// Write checks run in this order: owner write access, exact type (no second type is allowed), the
// writable flag, then the Set fault. Nothing is refreshed. Range, length and entry checks are left
// to each setter's body.
KstErrorType beginWrite(KstHandle handle, Access& a, KstFeatureDataType type) {
    KstErrorType err = lookupFeature(handle, a);
    if (err) return err;
    if ((err = a.owner->checkAccess(true))) return err;
    if (a.feature->type != type) return KstErrorWrongType;
    if (!a.feature->writable) return KstErrorInvalidAccess;
    KstErrorType code = 0;
    if (engine().featureFault(a.owner->faultKey(), a.feature->name, KstSim::FeatureFault::Set, &code, nullptr))
        return code;
    return KstErrorSuccess;
}

// What a call does with a feature, and so which checks come before it.
enum class Use {
    Lookup,      // its name, type or access: the handle is checked
    Definition,  // its range or entries
    Read,        // its value
    Write        // a new value
};

// Calls on a feature open alike: take the engine lock, find the feature and make the checks
// (with their injected faults) of its use; `body` then runs with the lock held.
template <typename Body>
KstErrorType onFeature(KstHandle handle, Use use, KstFeatureDataType type, KstFeatureDataType alsoType, Body body) {
    // Exactly one check path runs. Lookup ignores `type`, so callers that pass Unknown with Lookup
    // do their own type and access tests inside the body.
    Lock lock(engine().mutex);
    Access a;
    KstErrorType err = KstErrorSuccess;
    switch (use) {
    case Use::Lookup: err = lookupFeature(handle, a); break;
    case Use::Definition: err = beginInspect(handle, a, type); break;
    case Use::Read: err = beginRead(handle, a, type, alsoType); break;
    case Use::Write: err = beginWrite(handle, a, type); break;
    }
    if (err) return err;
    return body(a);
}

// Single-type form: alsoType is Unknown, so a read accepts only `type`.
template <typename Body>
KstErrorType onFeature(KstHandle handle, Use use, KstFeatureDataType type, Body body) {
    return onFeature(handle, use, type, KstFeatureDataUnknown, body);
}

// Only features whose owner belongs to a camera are logged. A nonzero error is appended, so "Set
// Gain=5" with error -11 becomes "Set Gain=5 -> -11".
void logLine(Access& a, const std::string& line, KstErrorType err) {
    SimCamera* camera = a.owner->camera();
    if (!camera) return;
    camera->log(err ? line + " -> " + std::to_string(err) : line);
}

// Stores a new value through `assign`; the container may refuse it, which restores the old one.
template <typename Assign>
KstErrorType commit(Access& a, Assign assign) {
    // The whole feature is copied before assign, so a refusal by onSet can put every field back.
    // The restored copy keeps the live owner pointer, and finishEntries is run on it again.
    SimFeature saved = *a.feature;
    assign(*a.feature);
    KstErrorType err = a.owner->onSet(*a.feature);
    if (err) {
        saved.owner = a.feature->owner;
        *a.feature = saved;
        a.feature->finishEntries();
    }
    // A refused set logs "?" as the value, because after the restore the feature holds its old
    // value, not the attempted one.
    logLine(a, "Set " + a.feature->name + "=" + (err ? std::string("?") : a.feature->valueText()), err);
    return err;
}

// Definition queries of the numeric types: the range, and the increment.
template <typename T>
KstErrorType queryRange(KstHandle feature, KstFeatureDataType type, T SimFeature::*low, T SimFeature::*high,
                        T* minimum, T* maximum) {
    // Null outputs are refused before the lock is taken. The member pointers choose which pair of
    // fields is reported. The float range uses this template; the integer range has its own query,
    // because that one consults rangeOverrides.
    if (minimum == nullptr || maximum == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Definition, type, [&](Access& a) -> KstErrorType {
        *minimum = a.feature->*low;
        *maximum = a.feature->*high;
        return KstErrorSuccess;
    });
}

template <typename T>
KstErrorType queryIncrement(KstHandle feature, KstFeatureDataType type, T SimFeature::*step, T* increment) {
    // Serves both integer and float increments through a member pointer. The Definition checks and
    // fault apply as they do for ranges.
    if (increment == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Definition, type, [&](Access& a) -> KstErrorType {
        *increment = a.feature->*step;
        return KstErrorSuccess;
    });
}

// Whether the enumeration entry `find` picks (by name or by value) may be set now.
template <typename Find>
KstErrorType entryAvailable(KstHandle feature, int* available, Find find) {
    // `find` returns an entry index, or a negative number when nothing matches, which is reported
    // as NotFound. Otherwise the entry's available flag is written as 0 or 1.
    if (available == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Definition, KstFeatureDataEnum, [&](Access& a) -> KstErrorType {
        const int i = find(*a.feature);
        if (i < 0) return KstErrorNotFound;
        *available = a.feature->entries[static_cast<size_t>(i)].available ? 1 : 0;
        return KstErrorSuccess;
    });
}

// A negative index from the name or value lookup, or an entry marked unavailable, is refused and
// logged without going through commit, so the owner's onSet never sees it.
KstErrorType setEnumIndex(Access& a, int index) {
    if (index < 0 || !a.feature->entries[static_cast<size_t>(index)].available) {
        logLine(a, "Set " + a.feature->name + " refused", KstErrorInvalidValue);
        return KstErrorInvalidValue;
    }
    // Only currentEntry changes. If the owner refuses, commit restores the previous entry.
    return commit(a, [index](SimFeature& f) { f.currentEntry = static_cast<size_t>(index); });
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- system

KST_API KstErrorType KstStartup(void) {
    Lock lock(engine().mutex);
    // The Startup fault is checked with an empty ID before engine().startup runs, so an injected
    // fault fails the call before startup is reached.
    if (KstErrorType err = engine().callFault(std::string(), KstSim::Call::Startup)) return err;
    return engine().startup();
}

// No lock is taken here, because the engine's shutdown is one of the calls made without the mutex.
KST_API KstErrorType KstShutdown(void) { return engine().shutdown(); }

// Reports the fixed version 1.2.0. A structure larger than KstVersionInfo is accepted and only its
// leading fields are written; a smaller one is refused with StructSize.
KST_API KstErrorType KstVersionQuery(KstVersionInfo* info, uint32_t sizeofInfo) {
    if (info == nullptr) return KstErrorBadParameter;
    if (sizeofInfo < sizeof(KstVersionInfo)) return KstErrorStructSize;
    info->major = 1;
    info->minor = 2;
    info->patch = 0;
    return KstErrorSuccess;
}

KST_API const char* KstErrorText(KstErrorType code) {
    // Each code from 0 down to -18 maps to fixed text, and any other code gives "Unknown". The
    // results are string literals, so the caller never frees them.
    switch (code) {
    case 0: return "Success.";
    case -1: return "Unexpected fault in KstApi or driver.";
    case -2: return "API not started.";
    case -3: return "Not found.";
    case -4: return "Invalid handle ";
    case -5: return "Device not open.";
    case -6: return "Invalid access.";
    case -7: return "Bad parameter.";
    case -8: return "Wrong DLL version.";
    case -9: return "More data returned than memory provided.";
    case -10: return "Wrong type.";
    case -11: return "Invalid value.";
    case -12: return "Timeout.";
    case -13: return "TL error.";
    case -14: return "Resource not available.";
    case -15: return "Invalid call.";
    case -16: return "TL not loaded.";
    case -17: return "Not implemented.";
    case -18: return "Not supported.";
    default: return "Unknown";
    }
}

KST_API KstErrorType KstTransportLayersList(KstHandle* list, uint32_t* count) {
    // The transport layer and interface lists have no injected fault; they only need the engine to
    // be started.
    Lock lock(engine().mutex);
    if (!engine().started()) return KstErrorApiNotStarted;
    return copyList(engine().listedLayers(), list, count);
}

KST_API KstErrorType KstInterfacesList(KstHandle* list, uint32_t* count) {
    Lock lock(engine().mutex);
    if (!engine().started()) return KstErrorApiNotStarted;
    return copyList(engine().listedInterfaces(), list, count);
}

KST_API KstErrorType KstCamerasList(KstHandle* list, uint32_t* count) {
    Lock lock(engine().mutex);
    if (!engine().started()) return KstErrorApiNotStarted;
    // The steps run in this order: the CameraList fault, then the count override, then the real
    // list. The override answers only count queries (list null), so a caller that sizes its array
    // from an override smaller than the real list gets MoreData on the second call.
    if (KstErrorType err = engine().callFault(std::string(), KstSim::Call::CameraList)) return err;
    if (list == nullptr && count != nullptr && engine().cameraCountOverridden) {
        *count = engine().cameraCountOverride;
        return KstErrorSuccess;
    }
    const KstErrorType err = copyList(engine().listedCameras(), list, count);
    // Each successful count query takes one step from plugAfterCount. The step is applied after
    // the count is computed, so the returned count comes from before the change and the next call
    // sees it. A step with an empty ID is still used up. While the count override is set, the
    // early return above means no step is taken.
    if (list == nullptr && err == KstErrorSuccess && !engine().plugAfterCount.empty()) {
        const std::pair<std::string, bool> step = engine().plugAfterCount.front();
        engine().plugAfterCount.pop_front();
        if (!step.first.empty()) {
            engine().plugOverrides()[step.first] = step.second;
            engine().applyPlugState();
        }
    }
    return err;
}

KST_API KstErrorType KstCameraByID(const char* id, KstHandle* camera) {
    if (id == nullptr || camera == nullptr) return KstErrorBadParameter;
    Lock lock(engine().mutex);
    if (!engine().started()) return KstErrorApiNotStarted;
    // Passing false leaves cameras that are not present unfound. This lookup has no injected
    // fault, and the handle returned is the camera object's own address.
    SimCamera* c = engine().findCamera(id, false);
    if (!c) return KstErrorNotFound;
    *camera = c;
    return KstErrorSuccess;
}

KST_API KstErrorType KstCameraInfoQuery(const char* id, KstCameraInfo* info, uint32_t sizeofInfo) {
    if (id == nullptr || info == nullptr) return KstErrorBadParameter;
    if (sizeofInfo < sizeof(KstCameraInfo)) return KstErrorStructSize;
    Lock lock(engine().mutex);
    if (!engine().started()) return KstErrorApiNotStarted;
    SimCamera* c = engine().findCamera(id, false);
    if (!c) return KstErrorNotFound;
    // The InfoQuery fault is applied only after the camera is found, so an unknown ID reports
    // NotFound even when a fault is set.
    if (KstErrorType err = engine().callFault(c, KstSim::Call::InfoQuery)) return err;
    // The text fields and the stream array are pointers taken from the camera object, not copies
    // of the text.
    info->cameraIdString = c->idText;
    info->cameraIdExtended = c->extendedIdText;
    info->cameraName = c->nameText;
    info->modelName = c->modelText;
    info->serialString = c->serialText;
    info->transportLayerHandle = c->iface ? c->iface->layer : nullptr;
    info->interfaceHandle = c->iface;
    info->cameraHandle = c;
    // An empty stream list is reported as a null pointer with a count of 0.
    info->streamHandles = c->streamHandles.empty() ? nullptr : c->streamHandles.data();
    info->streamCount = static_cast<uint32_t>(c->streamHandles.size());
    info->permittedAccess = c->permittedAccess();
    return KstErrorSuccess;
}

KST_API KstErrorType KstRegisterCameraListCallback(KstCameraListCallback callback, void* userContext) {
    // The callback is stored as an untyped pointer. true selects the camera list and false selects
    // the interface list. Registration goes to the engine without this file taking the mutex.
    return engine().registerCallback(true, reinterpret_cast<void*>(callback), userContext);
}

KST_API KstErrorType KstUnregisterCameraListCallback(KstCameraListCallback callback, void* userContext) {
    return engine().unregisterCallback(true, reinterpret_cast<void*>(callback), userContext);
}

KST_API KstErrorType KstRegisterInterfaceListCallback(KstInterfaceListCallback callback, void* userContext) {
    return engine().registerCallback(false, reinterpret_cast<void*>(callback), userContext);
}

KST_API KstErrorType KstUnregisterInterfaceListCallback(KstInterfaceListCallback callback, void* userContext) {
    return engine().unregisterCallback(false, reinterpret_cast<void*>(callback), userContext);
}

// ---------------------------------------------------------------- transport layers, interfaces

KST_API KstErrorType KstTransportLayerGetID(KstHandle tl, char* buffer, uint32_t* length) {
    // The transport layer ID query has no injected fault, while the name and path queries do.
    return onObject<SimTransportLayer>(tl, ObjectKind::TransportLayer, std::nullopt,
                                       [&](SimTransportLayer& t) -> KstErrorType { return copyText(t.id, buffer, length); });
}

KST_API KstErrorType KstTransportLayerGetName(KstHandle tl, char* buffer, uint32_t* length) {
    return onObject<SimTransportLayer>(tl, ObjectKind::TransportLayer, KstSim::Call::TransportLayerName,
                                       [&](SimTransportLayer& t) -> KstErrorType { return copyText(t.name, buffer, length); });
}

KST_API KstErrorType KstTransportLayerGetPath(KstHandle tl, char* buffer, uint32_t* length) {
    return onObject<SimTransportLayer>(tl, ObjectKind::TransportLayer, KstSim::Call::TransportLayerPath,
                                       [&](SimTransportLayer& t) -> KstErrorType { return copyText(t.ctiPath, buffer, length); });
}

KST_API KstErrorType KstTransportLayerGetType(KstHandle tl, KstTransportLayerType* type) {
    if (type == nullptr) return KstErrorBadParameter;
    return onObject<SimTransportLayer>(tl, ObjectKind::TransportLayer, std::nullopt, [&](SimTransportLayer& t) -> KstErrorType {
        *type = t.type;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstInterfaceGetID(KstHandle iface, char* buffer, uint32_t* length) {
    return onObject<SimInterface>(iface, ObjectKind::Interface, KstSim::Call::InterfaceId,
                                  [&](SimInterface& i) -> KstErrorType { return copyText(i.id, buffer, length); });
}

// For interfaces the ID query is the faulted one and the name query is not, the opposite of the
// transport-layer pair above.
KST_API KstErrorType KstInterfaceGetName(KstHandle iface, char* buffer, uint32_t* length) {
    return onObject<SimInterface>(iface, ObjectKind::Interface, std::nullopt,
                                  [&](SimInterface& i) -> KstErrorType { return copyText(i.name, buffer, length); });
}

KST_API KstErrorType KstInterfaceGetType(KstHandle iface, KstTransportLayerType* type) {
    if (type == nullptr) return KstErrorBadParameter;
    return onObject<SimInterface>(iface, ObjectKind::Interface, std::nullopt, [&](SimInterface& i) -> KstErrorType {
        *type = i.layer ? i.layer->type : KstTransportLayerType(KstTransportLayerTypeUnknown);
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstInterfaceGetTransportLayer(KstHandle iface, KstHandle* tl) {
    if (tl == nullptr) return KstErrorBadParameter;
    return onObject<SimInterface>(iface, ObjectKind::Interface, std::nullopt, [&](SimInterface& i) -> KstErrorType {
        if (!i.layer) return KstErrorNotFound;
        *tl = i.layer;
        return KstErrorSuccess;
    });
}

// ---------------------------------------------------------------- cameras

KST_API KstErrorType KstCameraOpen(KstHandle camera, KstAccessModeType mode) {
    // The Open fault is deferred until after the presence check, so a camera that is not present
    // reports NotFound first. On success, an open-state event is queued for this process's
    // callbacks, and the change is announced to other processes through the state folder.
    return onCamera(camera, std::nullopt, [&](SimCamera& c) -> KstErrorType {
        if (!c.present()) return KstErrorNotFound;
        KstErrorType err = engine().callFault(&c, KstSim::Call::Open);
        if (!err) err = c.open(mode);
        c.log("Open " + std::to_string(mode) + (err ? " -> " + std::to_string(err) : std::string()));
        if (!err) {
            engine().queueCameraEvent(&c, KstUpdateTriggerOpenStateChanged);
            engine().announce("open", c.id);
        }
        return err;
    });
}

KST_API KstErrorType KstCameraClose(KstHandle camera) {
    // Close has no presence check, so a camera that has gone away can still be closed. The event
    // and the announcement are skipped when the camera is not present.
    return onCamera(camera, std::nullopt, [&](SimCamera& c) -> KstErrorType {
        KstErrorType err = engine().callFault(&c, KstSim::Call::Close);
        if (!err) err = c.close();
        c.log(err ? "Close -> " + std::to_string(err) : std::string("Close"));
        if (!err && c.present()) {
            engine().queueCameraEvent(&c, KstUpdateTriggerOpenStateChanged);
            engine().announce("close", c.id);
        }
        return err;
    });
}

// Picks one of the camera's C-string members by member pointer, and applies that call's own fault
// before copying, so each identity query can be faulted separately.
static KstErrorType identityText(KstHandle camera, KstSim::Call call, const char* SimCamera::*field, char* buffer,
                                 uint32_t* length) {
    return onCamera(camera, call, [&](SimCamera& c) -> KstErrorType { return copyText(c.*field, buffer, length); });
}

KST_API KstErrorType KstCameraGetID(KstHandle camera, int extended, char* buffer, uint32_t* length) {
    // Any nonzero `extended` selects the extended ID and its own fault.
    if (extended) return identityText(camera, KstSim::Call::ExtendedId, &SimCamera::extendedIdText, buffer, length);
    return identityText(camera, KstSim::Call::PlainId, &SimCamera::idText, buffer, length);
}

KST_API KstErrorType KstCameraGetModel(KstHandle camera, char* buffer, uint32_t* length) {
    return identityText(camera, KstSim::Call::Model, &SimCamera::modelText, buffer, length);
}

KST_API KstErrorType KstCameraGetName(KstHandle camera, char* buffer, uint32_t* length) {
    return identityText(camera, KstSim::Call::Name, &SimCamera::nameText, buffer, length);
}

KST_API KstErrorType KstCameraGetSerialNumber(KstHandle camera, char* buffer, uint32_t* length) {
    return identityText(camera, KstSim::Call::SerialNumber, &SimCamera::serialText, buffer, length);
}

KST_API KstErrorType KstCameraGetInterface(KstHandle camera, KstHandle* iface) {
    if (iface == nullptr) return KstErrorBadParameter;
    return onCamera(camera, KstSim::Call::Interface, [&](SimCamera& c) -> KstErrorType {
        if (!c.iface) return KstErrorNotFound;
        *iface = c.iface;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstCameraGetTransportLayer(KstHandle camera, KstHandle* tl) {
    if (tl == nullptr) return KstErrorBadParameter;
    return onCamera(camera, KstSim::Call::TransportLayer, [&](SimCamera& c) -> KstErrorType {
        if (!c.iface || !c.iface->layer) return KstErrorNotFound;
        *tl = c.iface->layer;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstCameraGetPermittedAccess(KstHandle camera, KstAccessModeType* access) {
    if (access == nullptr) return KstErrorBadParameter;
    return onCamera(camera, KstSim::Call::Access, [&](SimCamera& c) -> KstErrorType {
        *access = c.permittedAccess();
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstCameraGetInterfaceType(KstHandle camera, KstTransportLayerType* type) {
    if (type == nullptr) return KstErrorBadParameter;
    return onCamera(camera, KstSim::Call::TransportType, [&](SimCamera& c) -> KstErrorType {
        *type = c.model ? c.model->transport : KstTransportLayerType(KstTransportLayerTypeUnknown);
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstCameraGetStreams(KstHandle camera, KstHandle* list, uint32_t* count) {
    return onCamera(camera, KstSim::Call::Streams, [&](SimCamera& c) -> KstErrorType {
        // Listing the streams needs read access to the camera, on top of passing the Streams
        // fault.
        if (KstErrorType err = c.checkAccess(false)) return err;
        return copyList(c.streamHandles, list, count);
    });
}

KST_API KstErrorType KstCameraReadMemory(KstHandle camera, uint64_t address, void* buffer, uint32_t size,
                                         uint32_t* moved) {
    if (buffer == nullptr || moved == nullptr) return KstErrorBadParameter;
    *moved = 0;
    return onCamera(camera, std::nullopt, [&](SimCamera& c) -> KstErrorType {
        // The steps run in this order: the fault, then read access, then the read. Each runs only
        // if the one before succeeded, and the log line carries whichever error stopped the chain.
        KstErrorType err = engine().callFault(&c, KstSim::Call::Memory);
        if (!err) err = c.checkAccess(false);
        if (!err) err = c.readMemory(address, static_cast<uint8_t*>(buffer), size, *moved);
        c.log("ReadMemory " + hex(address) + " " + std::to_string(size) +
              (err ? " -> " + std::to_string(err) : std::string()));
        return err;
    });
}

KST_API KstErrorType KstCameraWriteMemory(KstHandle camera, uint64_t address, const void* buffer, uint32_t size,
                                          uint32_t* moved) {
    if (buffer == nullptr || moved == nullptr) return KstErrorBadParameter;
    *moved = 0;
    return onCamera(camera, std::nullopt, [&](SimCamera& c) -> KstErrorType {
        // The same order as a read, but write access is required.
        KstErrorType err = engine().callFault(&c, KstSim::Call::Memory);
        if (!err) err = c.checkAccess(true);
        if (!err) err = c.writeMemory(address, static_cast<const uint8_t*>(buffer), size, *moved);
        c.log("WriteMemory " + hex(address) + " " + std::to_string(size) +
              (err ? " -> " + std::to_string(err) : std::string()));
        return err;
    });
}

KST_API KstErrorType KstCameraAcquireFrame(KstHandle camera, uint32_t, void* buffer, uint32_t* size, uint32_t* width,
                                           uint32_t* height, uint32_t* pixelFormat, KstFrameStatusType* status) {
    if (size == nullptr || width == nullptr || height == nullptr || pixelFormat == nullptr || status == nullptr)
        return KstErrorBadParameter;
    // The timeout argument is unnamed and unused, so a frame is produced at once. Its size follows
    // the camera's Width, Height and PixelFormat features. A missing feature gives 640, 480 or a
    // fixed format code instead.
    return onCamera(camera, std::nullopt, [&](SimCamera& c) -> KstErrorType {
        if (KstErrorType err = c.checkAccess(false)) return err;
        SimFeature* w = c.find("Width");
        SimFeature* h = c.find("Height");
        SimFeature* pf = c.find("PixelFormat");
        *width = w ? static_cast<uint32_t>(w->intValue) : 640;
        *height = h ? static_cast<uint32_t>(h->intValue) : 480;
        *pixelFormat = pf && pf->type == KstFeatureDataEnum ? static_cast<uint32_t>(pf->entries[pf->currentEntry].value)
                                                            : 0x01080001u;
        // Bits per pixel come from bits 16 to 23 of the format code and are rounded up to whole
        // bytes, with 0 treated as one byte. For example, 0x01080001 gives 8 bits, so one byte per
        // pixel and 640 x 480 = 307200 bytes; a field of 12 would give 2 bytes.
        const uint32_t bits = (*pixelFormat >> 16) & 0xFF;
        const uint32_t bytesPerPixel = bits ? (bits + 7) / 8 : 1;
        const uint64_t needed = static_cast<uint64_t>(*width) * *height * bytesPerPixel;
        // A frame larger than 32 bits can describe is refused as a resource error before any size
        // is reported.
        if (needed > UINT32_MAX) return KstErrorResources;
        // As with the text queries, a null buffer asks only for the size. status is not written on
        // this path or on MoreData.
        if (buffer == nullptr) {
            *size = static_cast<uint32_t>(needed);
            return KstErrorSuccess;
        }
        if (*size < needed) {
            *size = static_cast<uint32_t>(needed);
            return KstErrorMoreData;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        // A soft diagonal ramp, brighter towards the centre, like a lens-shaded flat field.
        for (uint32_t y = 0; y < *height; ++y)
            for (uint32_t x = 0; x < *width; ++x) {
                // Each pixel's last byte is (x + y) mod 256 and every earlier byte is zero. For
                // example, pixel (300, 10) gets 310 & 255 = 54.
                const uint32_t v = (x + y) & 0xFF;
                for (uint32_t b = 0; b < bytesPerPixel; ++b) out[(static_cast<uint64_t>(y) * *width + x) * bytesPerPixel + b] = static_cast<uint8_t>(b == bytesPerPixel - 1 ? v : 0);
            }
        *size = static_cast<uint32_t>(needed);
        *status = KstFrameStatusComplete;
        c.log("AcquireFrame");
        return KstErrorSuccess;
    });
}

// ---------------------------------------------------------------- features

KST_API KstErrorType KstFeaturesList(KstHandle container, KstHandle* list, uint32_t* count) {
    Lock lock(engine().mutex);
    SimContainer* c = nullptr;
    // The engine resolves the handle as any kind of feature owner. Listing has no injected fault,
    // needs read access, and keeps the container's feature order.
    if (KstErrorType err = engine().container(container, &c)) return err;
    if (KstErrorType err = c->checkAccess(false)) return err;
    std::vector<SimFeature*> items;
    for (auto& f : c->features) items.push_back(f.get());
    return copyList(items, list, count);
}

KST_API KstErrorType KstFeatureByName(KstHandle container, const char* name, KstHandle* feature) {
    if (name == nullptr || feature == nullptr) return KstErrorBadParameter;
    Lock lock(engine().mutex);
    SimContainer* c = nullptr;
    if (KstErrorType err = engine().container(container, &c)) return err;
    if (KstErrorType err = c->checkAccess(false)) return err;
    SimFeature* f = c->find(name);
    // The Lookup fault is checked only after the name is found, so an unknown name reports
    // NotFound whether or not a fault is set.
    if (!f) return KstErrorNotFound;
    KstErrorType code = 0;
    if (engine().featureFault(c->faultKey(), f->name, KstSim::FeatureFault::Lookup, &code, nullptr)) return code;
    *feature = f;
    return KstErrorSuccess;
}

KST_API KstErrorType KstFeatureGetName(KstHandle feature, char* buffer, uint32_t* length) {
    return onFeature(feature, Use::Lookup, KstFeatureDataUnknown, [&](Access& a) -> KstErrorType {
        return copyText(a.feature->name, buffer, length);
    });
}

KST_API KstErrorType KstFeatureGetDataType(KstHandle feature, KstFeatureDataType* type) {
    if (type == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Lookup, KstFeatureDataUnknown, [&](Access& a) -> KstErrorType {
        *type = a.feature->type;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureIsReadable(KstHandle feature, int* readable) {
    if (readable == nullptr) return KstErrorBadParameter;
    // An owner that fails its access check gives 0 rather than an error, so a feature of a closed
    // camera can still be asked about. Only the AccessQuery fault turns this query into an error.
    return onFeature(feature, Use::Lookup, KstFeatureDataUnknown, [&](Access& a) -> KstErrorType {
        if (KstErrorType err = accessQueryFault(a)) return err;
        *readable = a.feature->readable && a.owner->checkAccess(false) == KstErrorSuccess;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureIsWritable(KstHandle feature, int* writable) {
    if (writable == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Lookup, KstFeatureDataUnknown, [&](Access& a) -> KstErrorType {
        if (KstErrorType err = accessQueryFault(a)) return err;
        *writable = a.feature->writable && a.owner->checkAccess(true) == KstErrorSuccess;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureIntGet(KstHandle feature, int64_t* value) {
    if (value == nullptr) return KstErrorBadParameter;
    // The Get fault and refresh have already run in beginRead by this point.
    return onFeature(feature, Use::Read, KstFeatureDataInt, [&](Access& a) -> KstErrorType {
        KstErrorType code = 0;
        // The NegativeSize fault does not fail the call: the read succeeds with -1, for callers
        // that treat the value as a size.
        if (engine().featureFault(a.owner->faultKey(), a.feature->name, KstSim::FeatureFault::NegativeSize, &code, nullptr)) {
            *value = -1;
            return KstErrorSuccess;
        }
        *value = a.feature->intValue;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureIntSet(KstHandle feature, int64_t value) {
    // This setter is written out instead of using onFeature, so a failed write check can still be
    // logged with the attempted value. a.owner is set only once the feature is found, which the
    // guard below relies on.
    Lock lock(engine().mutex);
    Access a;
    if (KstErrorType err = beginWrite(feature, a, KstFeatureDataInt)) {
        if (a.owner) logLine(a, "Set " + a.feature->name + "=" + std::to_string(value), err);
        return err;
    }
    const SimFeature& f = *a.feature;
    // The distance from the minimum in unsigned arithmetic: it can exceed the signed range.
    const auto steps = static_cast<uint64_t>(value) - static_cast<uint64_t>(f.intMin);
    // For example, with minimum 16 and increment 4, the value 30 gives 14 steps and 14 % 4 = 2, so
    // it is refused, while 32 gives 16 steps and is accepted. An increment of 0 or 1 skips the
    // step test.
    if (value < f.intMin || value > f.intMax || (f.intInc > 1 && steps % static_cast<uint64_t>(f.intInc) != 0)) {
        logLine(a, "Set " + f.name + "=" + std::to_string(value), KstErrorInvalidValue);
        return KstErrorInvalidValue;
    }
    return commit(a, [value](SimFeature& s) { s.intValue = value; });
}

KST_API KstErrorType KstFeatureIntRangeQuery(KstHandle feature, int64_t* minimum, int64_t* maximum) {
    if (minimum == nullptr || maximum == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Definition, KstFeatureDataInt, [&](Access& a) -> KstErrorType {
        // An override is looked up first under the owner's fault key, then under an empty key,
        // which serves every container. Only the reported range changes; KstFeatureIntSet still
        // checks the feature's own limits.
        const auto& overrides = engine().rangeOverrides;
        auto it = overrides.find({a.owner->faultKey(), a.feature->name});
        if (it == overrides.end()) it = overrides.find({std::string(), a.feature->name});
        *minimum = it != overrides.end() ? it->second.first : a.feature->intMin;
        *maximum = it != overrides.end() ? it->second.second : a.feature->intMax;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureIntIncrementQuery(KstHandle feature, int64_t* increment) {
    return queryIncrement(feature, KstFeatureDataInt, &SimFeature::intInc, increment);
}

KST_API KstErrorType KstFeatureFloatGet(KstHandle feature, double* value) {
    if (value == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Read, KstFeatureDataFloat, [&](Access& a) -> KstErrorType {
        *value = a.feature->floatValue;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureFloatSet(KstHandle feature, double value) {
    return onFeature(feature, Use::Write, KstFeatureDataFloat, [&](Access& a) -> KstErrorType {
        // NaN would pass both comparisons, so it is refused on its own. Floats have no increment
        // check.
        if (std::isnan(value) || value < a.feature->floatMin || value > a.feature->floatMax) {
            logLine(a, "Set " + a.feature->name + " out of range", KstErrorInvalidValue);
            return KstErrorInvalidValue;
        }
        return commit(a, [value](SimFeature& s) { s.floatValue = value; });
    });
}

KST_API KstErrorType KstFeatureFloatRangeQuery(KstHandle feature, double* minimum, double* maximum) {
    return queryRange(feature, KstFeatureDataFloat, &SimFeature::floatMin, &SimFeature::floatMax, minimum, maximum);
}

KST_API KstErrorType KstFeatureFloatIncrementQuery(KstHandle feature, double* increment) {
    return queryIncrement(feature, KstFeatureDataFloat, &SimFeature::floatInc, increment);
}

KST_API KstErrorType KstFeatureBoolGet(KstHandle feature, int* value) {
    if (value == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Read, KstFeatureDataBool, [&](Access& a) -> KstErrorType {
        *value = a.feature->boolValue ? 1 : 0;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureBoolSet(KstHandle feature, int value) {
    return onFeature(feature, Use::Write, KstFeatureDataBool, [&](Access& a) -> KstErrorType {
        // Any nonzero int is stored as true.
        return commit(a, [value](SimFeature& s) { s.boolValue = value != 0; });
    });
}

KST_API KstErrorType KstFeatureStringGet(KstHandle feature, char* buffer, uint32_t* length) {
    // Enumerations are accepted too, and give the text of their current entry, so a string read
    // works on either type.
    return onFeature(feature, Use::Read, KstFeatureDataString, KstFeatureDataEnum, [&](Access& a) -> KstErrorType {
        return copyText(a.feature->valueText(), buffer, length);
    });
}

KST_API KstErrorType KstFeatureStringSet(KstHandle feature, const char* value) {
    if (value == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Write, KstFeatureDataString, [&](Access& a) -> KstErrorType {
        const std::string text = value;
        // The limit counts the bytes before the first NUL, not the terminator, so a text exactly
        // stringMaxLength long is accepted.
        if (text.size() > a.feature->stringMaxLength) {
            logLine(a, "Set " + a.feature->name + " too long", KstErrorInvalidValue);
            return KstErrorInvalidValue;
        }
        return commit(a, [&text](SimFeature& s) { s.stringValue = text; });
    });
}

KST_API KstErrorType KstFeatureStringMaxlengthQuery(KstHandle feature, uint32_t* maxLength) {
    if (maxLength == nullptr) return KstErrorBadParameter;
    // Uses the Lookup path, so no access check or Definition fault applies; the type test is done
    // here instead.
    return onFeature(feature, Use::Lookup, KstFeatureDataUnknown, [&](Access& a) -> KstErrorType {
        if (a.feature->type != KstFeatureDataString) return KstErrorWrongType;
        *maxLength = a.feature->stringMaxLength;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureEnumGet(KstHandle feature, char* buffer, uint32_t* length) {
    return onFeature(feature, Use::Read, KstFeatureDataEnum, [&](Access& a) -> KstErrorType {
        return copyText(a.feature->valueText(), buffer, length);
    });
}

KST_API KstErrorType KstFeatureEnumSet(KstHandle feature, const char* entryName) {
    if (entryName == nullptr) return KstErrorBadParameter;
    // Written out like the integer setter so that a failed check logs the attempted entry name. An
    // unknown name is refused as an invalid value, not as NotFound.
    Lock lock(engine().mutex);
    Access a;
    if (KstErrorType err = beginWrite(feature, a, KstFeatureDataEnum)) {
        if (a.owner) logLine(a, "Set " + a.feature->name + "=" + entryName, err);
        return err;
    }
    return setEnumIndex(a, a.feature->findEntry(entryName));
}

KST_API KstErrorType KstFeatureEnumGetValue(KstHandle feature, int64_t* value) {
    if (value == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Read, KstFeatureDataEnum, [&](Access& a) -> KstErrorType {
        // A currentEntry past the end of the entries is reported as InvalidValue instead of being
        // read.
        if (a.feature->currentEntry >= a.feature->entries.size()) return KstErrorInvalidValue;
        *value = a.feature->entries[a.feature->currentEntry].value;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureEnumSetValue(KstHandle feature, int64_t value) {
    return onFeature(feature, Use::Write, KstFeatureDataEnum, [&](Access& a) -> KstErrorType {
        return setEnumIndex(a, a.feature->findEntryValue(value));
    });
}

KST_API KstErrorType KstFeatureEnumEntries(KstHandle feature, const char** names, int64_t* values, uint32_t* count) {
    if (count == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Definition, KstFeatureDataEnum, [&](Access& a) -> KstErrorType {
        const uint32_t n = static_cast<uint32_t>(a.feature->entries.size());
        // Both arrays null means only the count is wanted. Otherwise either array may be null and
        // only the other is filled. The names are pointers into the feature's own entry names.
        if (names == nullptr && values == nullptr) {
            *count = n;
            return KstErrorSuccess;
        }
        if (*count < n) {
            *count = n;
            return KstErrorMoreData;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (names) names[i] = a.feature->entryNames[i];
            if (values) values[i] = a.feature->entries[i].value;
        }
        *count = n;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureEnumIsAvailable(KstHandle feature, const char* entryName, int* available) {
    if (entryName == nullptr) return KstErrorBadParameter;
    return entryAvailable(feature, available, [entryName](const SimFeature& f) { return f.findEntry(entryName); });
}

KST_API KstErrorType KstFeatureEnumValueIsAvailable(KstHandle feature, int64_t value, int* available) {
    return entryAvailable(feature, available, [value](const SimFeature& f) { return f.findEntryValue(value); });
}

KST_API KstErrorType KstFeatureRawGet(KstHandle feature, void* buffer, uint32_t* size, uint32_t* filled) {
    if (size == nullptr || filled == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Read, KstFeatureDataRaw, [&](Access& a) -> KstErrorType {
        const auto& raw = a.feature->rawValue;
        // A null buffer reports the full size and a filled count of 0. Otherwise at most *size
        // bytes are copied from the start and *size is left unchanged, so a short buffer cuts the
        // value short without returning MoreData.
        if (buffer == nullptr) {
            *size = static_cast<uint32_t>(raw.size());
            *filled = 0;
            return KstErrorSuccess;
        }
        uint32_t n = std::min<uint32_t>(*size, static_cast<uint32_t>(raw.size()));
        KstErrorType code = 0;
        int argument = 0;
        if (engine().featureFault(a.owner->faultKey(), a.feature->name, KstSim::FeatureFault::ShortBuffer, &code, &argument)) {
            // The ShortBuffer fault drops `argument` bytes from the copy, or 1 byte when the
            // argument is not positive. For example, a 100-byte value with argument 10 fills 90
            // bytes, argument 0 fills 99, and a 1-byte value fills 0.
            const uint32_t cut = argument > 0 ? static_cast<uint32_t>(argument) : 1u;
            n = n > cut ? n - cut : 0;
        }
        if (n) std::memcpy(buffer, raw.data(), n);
        *filled = n;
        return KstErrorSuccess;
    });
}

KST_API KstErrorType KstFeatureRawSet(KstHandle feature, const void* buffer, uint32_t size) {
    // A null buffer is accepted only with size 0, which leaves the value empty.
    if (buffer == nullptr && size != 0) return KstErrorBadParameter;
    return onFeature(feature, Use::Write, KstFeatureDataRaw, [&](Access& a) -> KstErrorType {
        if (size > a.feature->rawMaxSize) {
            logLine(a, "Set " + a.feature->name + " " + std::to_string(size) + " bytes", KstErrorInvalidValue);
            return KstErrorInvalidValue;
        }
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        // Raw values are large and change often: no undo copy, and the log names only the size.
        a.feature->rawValue.assign(bytes, bytes + size);
        // No copy was kept, so onSet sees the new bytes and its error is returned as it is; the
        // log records the size together with that error.
        KstErrorType err = a.owner->onSet(*a.feature);
        logLine(a, "Set " + a.feature->name + " " + std::to_string(size) + " bytes", err);
        return err;
    });
}

KST_API KstErrorType KstFeatureCommandRun(KstHandle feature) {
    return onFeature(feature, Use::Lookup, KstFeatureDataUnknown, [&](Access& a) -> KstErrorType {
        // Uses the Lookup path, so write access is tested here, before the type. For the camera's
        // FileOperationExecute, the log line adds the selected operation, and for Read or Write
        // also the offset and length, e.g. "Run FileOperationExecute Write 0 4096".
        if (KstErrorType err = a.owner->checkAccess(true)) return err;
        if (a.feature->type != KstFeatureDataCommand) return KstErrorWrongType;
        std::string line = "Run " + a.feature->name;
        SimCamera* camera = a.owner->camera();
        if (camera && a.feature->name == "FileOperationExecute") {
            SimFeature* op = camera->find("FileOperationSelector");
            const std::string opName = op->entries[op->currentEntry].name;
            line += " " + opName;
            if (opName == "Read" || opName == "Write")
                line += " " + std::to_string(camera->find("FileAccessOffset")->intValue) + " " +
                        std::to_string(camera->find("FileAccessLength")->intValue);
        }
        KstErrorType code = 0;
        // A Run fault stops the command before the owner's onCommand runs, and is logged with the
        // fault code.
        if (engine().featureFault(a.owner->faultKey(), a.feature->name, KstSim::FeatureFault::Run, &code, nullptr)) {
            logLine(a, line, code);
            return code;
        }
        KstErrorType err = a.owner->onCommand(*a.feature);
        // commandDone is set again on every run: false when the NeverDone fault applies, so later
        // polls of that run keep reporting 0.
        a.feature->commandDone =
            !engine().featureFault(a.owner->faultKey(), a.feature->name, KstSim::FeatureFault::NeverDone, nullptr, nullptr);
        logLine(a, line, err);
        return err;
    });
}

KST_API KstErrorType KstFeatureCommandIsDone(KstHandle feature, int* done) {
    if (done == nullptr) return KstErrorBadParameter;
    return onFeature(feature, Use::Lookup, KstFeatureDataUnknown, [&](Access& a) -> KstErrorType {
        if (KstErrorType err = a.owner->checkAccess(false)) return err;
        if (a.feature->type != KstFeatureDataCommand) return KstErrorWrongType;
        *done = a.feature->commandDone ? 1 : 0;
        // Every poll that finds the command unfinished increments the camera's commandsNotDone
        // counter, which so counts such polls.
        if (!a.feature->commandDone)
            if (SimCamera* camera = a.owner->camera()) ++camera->commandsNotDone;
        return KstErrorSuccess;
    });
}

}  // extern "C"
