// The control interface: plug state, faults, logs and read-back, for tests and kstsim.

#include "Engine.h"

#include <tinyxml.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace kstsim;

namespace {

using Lock = std::lock_guard<std::mutex>;

// Each helper in this namespace expects its caller to already hold engine().mutex. The public
// functions below take that lock before calling any of them.
Engine& engine() { return Engine::instance(); }

// Before KstStartup the folders come from the environment, as they will at start-up.
std::string configDirLocked() {
    // An empty engine value means no folder has been set yet, so the environment is read again on
    // every call. Once a folder is set, it wins.
    return engine().configDir().empty() ? ConfigDirFromEnvironment() : engine().configDir();
}

std::string stateDirLocked() {
    // This uses the same fallback as the configuration folder: an empty engine value defers to the
    // environment.
    return engine().stateDir().empty() ? StateDirFromEnvironment() : engine().stateDir();
}

// A camera known to the engine, or, before start-up, none.
SimCamera* cameraLocked(const std::string& id) { return engine().findCamera(id, true); }

// Storage of a camera that may not be loaded yet (before start-up): reached through the
// configuration's plain ID.
bool withStorage(const std::string& id, const std::function<bool(CameraStorage&)>& use) {
    // A known camera's own storage member is used, so the read or write acts on the same storage
    // the running camera uses.
    if (SimCamera* c = cameraLocked(id)) return use(c->storage);
    // Otherwise a throwaway CameraStorage is rooted at the state folder under the camera's key. It
    // exists only for this one call.
    CameraStorage storage;
    storage.setRoot(stateDirLocked(), engine().cameraKey(id));
    return use(storage);
}

}  // namespace

namespace KstSim {

KST_API std::string ConfigDir() {
    Lock lock(engine().mutex);
    return configDirLocked();
}

KST_API std::string StateDir() {
    Lock lock(engine().mutex);
    return stateDirLocked();
}

KST_API bool UseConfigDir(const std::string& dir) {
    Lock lock(engine().mutex);
    // The folder is adopted only if a complete LoadConfig into this unused ConfigDef succeeds. A
    // folder that fails to load leaves the current setting untouched.
    ConfigDef probe;
    std::string error;
    if (!LoadConfig(dir, probe, error)) return false;
    engine().setConfigDir(dir);
    // The new folder is reloaded at once only when the engine has started.
    if (engine().started()) engine().loadConfiguration(nullptr);
    return true;
}

KST_API bool ReloadConfig() {
    Lock lock(engine().mutex);
    // Before start-up nothing is loaded, so a reload counts as success.
    if (!engine().started()) return true;
    return engine().loadConfiguration(nullptr);
}

KST_API std::vector<std::string> ConfigurationErrors() {
    Lock lock(engine().mutex);
    return engine().configurationErrors();
}

static bool setPlug(const std::string& id, bool plugged) {
    Lock lock(engine().mutex);
    SimCamera* c = cameraLocked(id);
    // The override is stored under the camera key whether or not a camera was found.
    engine().plugOverrides()[engine().cameraKey(id)] = plugged;
    if (engine().started()) engine().applyPlugState();
    // The call fails only after start-up, when no camera matches. Before start-up every ID is
    // accepted.
    return c != nullptr || !engine().started();
}

KST_API bool Plug(const std::string& cameraId) { return setPlug(cameraId, true); }
KST_API bool Unplug(const std::string& cameraId) { return setPlug(cameraId, false); }

KST_API bool AddCamera(const CameraDescription& description) {
    Lock lock(engine().mutex);
    // An empty ID is refused before any model is loaded.
    if (description.id.empty()) return false;
    std::string error;
    // A named model file takes precedence over inline modelXml. The file name is resolved against
    // the current configuration folder.
    std::shared_ptr<ModelDef> model = description.modelFile.empty()
                                          ? LoadModelText(description.modelXml, error)
                                          : LoadModelFile(ResolveModelPath(configDirLocked(), description.modelFile), error);
    if (!model) return false;
    CameraDef def;
    def.id = description.id;
    def.serial = description.serial;
    def.name = description.name;
    def.interfaceId = description.interfaceId;
    def.heldByOther = description.heldByOtherApplication;
    def.model = model;
    // Adding again with the same ID replaces the earlier definition, and any pending removal of
    // that ID is cancelled.
    engine().addedCameras()[description.id] = def;
    engine().removedCameras().erase(description.id);
    if (engine().started()) engine().loadConfiguration(nullptr);
    return true;
}

KST_API bool RemoveCamera(const std::string& cameraId) {
    Lock lock(engine().mutex);
    // The ID goes through cameraKey before both tables are changed. Unknown IDs still count as
    // success.
    const std::string id = engine().cameraKey(cameraId);
    engine().addedCameras().erase(id);
    engine().removedCameras().insert(id);
    if (engine().started()) engine().loadConfiguration(nullptr);
    return true;
}

KST_API std::vector<std::string> PluggedCameras() {
    Lock lock(engine().mutex);
    std::vector<std::string> out;
    // Gives the plain id of each camera in engine().listedCameras(), in that order.
    for (SimCamera* c : engine().listedCameras()) out.push_back(c->id);
    return out;
}

KST_API bool SetPluggedInConfig(const std::string& extendedOrPlainId, bool plugged) {
    std::string path;
    std::string cameraId;
    {
        // Only the path and the key are taken under the lock. The XML is loaded, edited and saved
        // without holding the mutex, which is taken again only to reload.
        Lock lock(engine().mutex);
        path = configDirLocked() + "/cameras.xml";
        cameraId = engine().cameraKey(extendedOrPlainId);
    }
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str())) return false;
    TiXmlElement* root = doc.RootElement();
    if (!root) return false;
    bool found = false;
    // Every Camera element with a matching id is updated, not only the first. If there is no
    // match, false is returned and the file is never rewritten.
    for (TiXmlElement* c = root->FirstChildElement("Camera"); c; c = c->NextSiblingElement("Camera")) {
        const char* id = c->Attribute("id");
        if (id && cameraId == id) {
            c->SetAttribute("plugged", plugged ? "true" : "false");
            found = true;
        }
    }
    if (!found) return false;
    // Write beside and rename, so a reader never sees half a file.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    if (!doc.SaveFile(tmp.c_str())) return false;
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        // When the rename fails, the temporary file is deleted so nothing is left beside
        // cameras.xml.
        std::remove(tmp.c_str());
        return false;
    }
    Lock lock(engine().mutex);
    if (engine().started()) engine().loadConfiguration(nullptr);
    return true;
}

KST_API void InjectCallFault(const std::string& cameraId, Call call, KstErrorType code, Persistence persistence) {
    // Forwards with a skip of 0.
    InjectCallFault(cameraId, call, code, persistence, 0);
}

KST_API void InjectCallFault(const std::string& cameraId, Call call, KstErrorType code, Persistence persistence,
                             int skip) {
    Lock lock(engine().mutex);
    // A negative skip is clamped to 0. Persistent is stored as true and any other Persistence as
    // false. Faults are appended, so several can be queued for the same call.
    engine().callFaults.push_back(
        {engine().cameraKey(cameraId), call, code, persistence == Persistent, skip < 0 ? 0 : skip});
}

KST_API void InjectFeatureFault(const std::string& cameraId, const std::string& feature, FeatureFault kind,
                                KstErrorType code, Persistence persistence, int argument) {
    Lock lock(engine().mutex);
    // The argument is stored exactly as given, with no clamping.
    engine().featureFaults.push_back(
        {engine().cameraKey(cameraId), feature, kind, code, persistence == Persistent, argument});
}

KST_API void InjectRegisterValue(const std::string& cameraId, uint64_t address, uint32_t value) {
    Lock lock(engine().mutex);
    // Keyed by camera key and address, so injecting the same address again replaces the earlier
    // value.
    engine().registerOverrides[{engine().cameraKey(cameraId), address}] = value;
}

KST_API void InjectIntegerRange(const std::string& cameraId, const std::string& feature, int64_t minimum,
                                int64_t maximum) {
    Lock lock(engine().mutex);
    // Keyed by camera key and feature name, so a second range for the same feature replaces the
    // first.
    engine().rangeOverrides[{engine().cameraKey(cameraId), feature}] = {minimum, maximum};
}

KST_API void InjectCameraCount(uint32_t count) {
    Lock lock(engine().mutex);
    // The flag is kept apart from the count, so an override of 0 still counts as an override.
    engine().cameraCountOverridden = true;
    engine().cameraCountOverride = count;
}

KST_API void PlugAfterCountQueries(const std::vector<std::string>& cameraIds) {
    std::vector<PlugStep> steps;
    // Each ID becomes a plug-in step, in the order given.
    for (const std::string& id : cameraIds) steps.push_back({id, true});
    ChangePlugAfterCountQueries(steps);
}

KST_API void ChangePlugAfterCountQueries(const std::vector<PlugStep>& steps) {
    Lock lock(engine().mutex);
    for (const PlugStep& step : steps)
        engine().plugAfterCount.push_back({engine().cameraKey(step.cameraId), step.plugged});
}

KST_API void ClearFaults() {
    Lock lock(engine().mutex);
    engine().clearFaults();
}

KST_API void SetDeviceResetBehaviour(const std::string& cameraId, int delayMs, KstErrorType refusal) {
    Lock lock(engine().mutex);
    auto& behaviour = engine().resetBehaviours[engine().cameraKey(cameraId)];
    // A negative delay is clamped to 0. A non-zero refusal makes the camera's DeviceReset command
    // return that code instead of resetting (see SimCamera::onCommand).
    behaviour.delayMs = delayMs < 0 ? 0 : delayMs;
    behaviour.refusal = refusal;
}

KST_API bool ResetDevice(const std::string& cameraId, int delayMs) {
    Lock lock(engine().mutex);
    // Before start-up no camera is looked up, so the call fails. It also fails for a camera that
    // is not present.
    SimCamera* c = engine().started() ? cameraLocked(cameraId) : nullptr;
    if (!c || !c->present()) return false;
    c->log("DeviceReset (outside)");
    // This path ignores any refusal set by SetDeviceResetBehaviour and uses the delay passed here
    // rather than the stored one.
    engine().startReset(c, delayMs < 0 ? 0 : delayMs, true);
    return true;
}

KST_API ObserverCounts RegisteredObservers() {
    Lock lock(engine().mutex);
    ObserverCounts counts;
    counts.cameraList = static_cast<int>(engine().registrations(true));
    counts.interfaceList = static_cast<int>(engine().registrations(false));
    return counts;
}

KST_API std::vector<std::string> OperationLog(const std::string& cameraId) {
    Lock lock(engine().mutex);
    SimCamera* c = cameraLocked(cameraId);
    // Returns a copy of the camera's log. An unknown camera gives an empty list.
    return c ? c->operationLog : std::vector<std::string>();
}

KST_API int CommandsNotDone(const std::string& cameraId) {
    Lock lock(engine().mutex);
    SimCamera* c = cameraLocked(cameraId);
    return c ? c->commandsNotDone : 0;
}

KST_API void ClearOperationLog(const std::string& cameraId) {
    Lock lock(engine().mutex);
    // A non-empty ID clears only that camera, and does nothing if it is unknown. An empty ID
    // clears every camera the engine holds.
    if (!cameraId.empty()) {
        if (SimCamera* c = cameraLocked(cameraId)) {
            c->operationLog.clear();
            c->commandsNotDone = 0;
        }
        return;
    }
    for (SimCamera* c : engine().allCameras()) {
        c->operationLog.clear();
        c->commandsNotDone = 0;
    }
}

KST_API bool ReadCameraFile(const std::string& cameraId, const std::string& entry, const std::string& name,
                            std::vector<uint8_t>& bytes) {
    Lock lock(engine().mutex);
    // Going through withStorage lets tests read a camera's files even before start-up.
    return withStorage(cameraId, [&](CameraStorage& s) { return s.read(entry, name, bytes); });
}

KST_API bool WriteCameraFile(const std::string& cameraId, const std::string& entry, const std::string& name,
                             const std::vector<uint8_t>& bytes) {
    Lock lock(engine().mutex);
    return withStorage(cameraId, [&](CameraStorage& s) { return s.write(entry, name, bytes); });
}

KST_API std::vector<std::string> CameraFileNames(const std::string& cameraId, const std::string& entry) {
    Lock lock(engine().mutex);
    std::vector<std::string> names;
    // The lambda always reports success, and the returned list stays empty if storage has no such
    // entry.
    withStorage(cameraId, [&](CameraStorage& s) {
        names = s.names(entry);
        return true;
    });
    return names;
}

KST_API bool ReadCameraMemory(const std::string& cameraId, uint64_t address, uint32_t size, std::vector<uint8_t>& bytes) {
    Lock lock(engine().mutex);
    SimCamera* c = cameraLocked(cameraId);
    // False when the camera is unknown or memoryBytes refuses the range.
    return c && c->memoryBytes(address, size, bytes);
}

KST_API bool ReadRegisterValue(const std::string& cameraId, uint64_t address, uint32_t& value) {
    Lock lock(engine().mutex);
    SimCamera* c = cameraLocked(cameraId);
    // Only a read returning KstErrorSuccess counts as success.
    return c && c->readRegisterWord(address, value) == KstErrorSuccess;
}

KST_API bool DefectMapEntries(const std::string& cameraId, uint32_t mapIndex, std::vector<uint32_t>& words) {
    Lock lock(engine().mutex);
    SimCamera* c = cameraLocked(cameraId);
    return c && c->defectMapWords(mapIndex, words);
}

// A feature of the camera itself, else of one of its streams; `owner` gets its container.
static SimFeature* cameraFeatureLocked(const std::string& cameraId, const std::string& feature,
                                       SimContainer** owner) {
    // The camera's own features are searched first, then each stream in order, and the first match
    // wins. owner is set before each search, so on success it names the container that holds the
    // feature.
    SimCamera* c = cameraLocked(cameraId);
    if (!c) return nullptr;
    *owner = c;
    if (SimFeature* f = c->find(feature)) return f;
    for (auto& stream : c->streams) {
        *owner = stream.get();
        if (SimFeature* f = stream->find(feature)) return f;
    }
    return nullptr;
}

KST_API bool WriteCameraMemory(const std::string& cameraId, uint64_t address, const std::vector<uint8_t>& bytes) {
    Lock lock(engine().mutex);
    SimCamera* c = cameraLocked(cameraId);
    return c && c->setMemoryBytes(address, bytes);
}

KST_API bool SetDefectMapEntries(const std::string& cameraId, uint32_t mapIndex, const std::vector<uint32_t>& words) {
    Lock lock(engine().mutex);
    SimCamera* c = cameraLocked(cameraId);
    return c && c->setDefectMapWords(mapIndex, words);
}

KST_API bool FeatureValue(const std::string& cameraId, const std::string& feature, std::string& value) {
    Lock lock(engine().mutex);
    SimContainer* owner = nullptr;
    SimFeature* f = cameraFeatureLocked(cameraId, feature, &owner);
    // The value is refreshed through its owner first, so computed values such as FileSize are
    // current. A refresh error makes the read fail.
    if (!f || owner->refresh(*f) != KstErrorSuccess) return false;
    value = f->valueText();
    return true;
}

KST_API bool SetFeatureValue(const std::string& cameraId, const std::string& feature, const std::string& value) {
    Lock lock(engine().mutex);
    SimContainer* owner = nullptr;
    SimFeature* f = cameraFeatureLocked(cameraId, feature, &owner);
    // False when the feature is not found or setFromText rejects the text.
    return f && f->setFromText(value);
}

KST_API void Reset() {
    Lock lock(engine().mutex);
    // Faults, reset behaviours, plug overrides and both camera edit tables are all cleared before
    // the cameras themselves are touched.
    engine().clearFaults();
    engine().resetBehaviours.clear();
    engine().plugOverrides().clear();
    engine().addedCameras().clear();
    engine().removedCameras().clear();
    // Every camera the engine holds loses its log and its count of unfinished commands.
    for (SimCamera* c : engine().allCameras()) {
        c->builtFrom.clear();  // closed cameras go back to their described values
        c->operationLog.clear();
        c->commandsNotDone = 0;
    }
    // A started engine reloads so the cleared tables take effect.
    if (engine().started()) engine().loadConfiguration(nullptr);
}

KST_API void EraseCameraStorage(const std::string& extendedOrPlainId) {
    Lock lock(engine().mutex);
    const std::string cameraId = engine().cameraKey(extendedOrPlainId);
    // An empty key removes the whole cameras folder under the state directory, which is the
    // storage of every camera.
    if (cameraId.empty()) {
        RemoveTree(stateDirLocked() + "/cameras");
    } else {
        CameraStorage storage;
        storage.setRoot(stateDirLocked(), cameraId);
        RemoveTree(storage.root());
    }
    // Back to the state a new camera leaves the factory in.
    for (SimCamera* c : engine().allCameras()) {
        // Matching cameras, or all of them when the key is empty, get their factory files
        // recreated if they have a model and reset their stored state, so nothing in memory
        // outlives the deleted files.
        if (!cameraId.empty() && c->id != cameraId) continue;
        if (c->model) c->storage.ensureFactory(*c->model);
        c->resetStoredState();
    }
}

}  // namespace KstSim
