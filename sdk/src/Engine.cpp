/*
 * Keeps the simulated transport layers, interfaces and cameras in step with cameras.xml and turns
 * changes into plug events for registered callbacks. Objects are matched by ID and never deleted,
 * only marked present or absent, and their handles stay registered by kind so `container` can
 * resolve them. `startup` opens the bus in the state folder, applies the configuration and starts
 * a notifier thread. That thread delivers queued events with the mutex released, brings resetting
 * cameras back when their delay ends, and about every 200 ms reloads a changed cameras.xml and
 * reads resets and open/close notes posted by other processes. Injected call and feature faults
 * are used up in list order by `callFault` and `featureFault`.
 */
#include "Engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kstsim {

namespace {

// Longest the notifier sleeps when no reset return is due sooner, so outside changes are seen
// within about this time.
constexpr auto kPollInterval = std::chrono::milliseconds(200);

// Folds modification time in nanoseconds, size times a prime, and inode into one number, so an
// edit, a same-time rewrite of another size, or a replacement by rename usually changes it. A file
// of 10 bytes adds 79190. A file that cannot be stat'ed gives -1, so a missing file reads the same
// at each poll and causes no reload.
long long fileStamp(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec + st.st_size * 7919ll +
           static_cast<long long>(st.st_ino);
}

}  // namespace

Engine& Engine::instance() {
    // Never destroyed: the notification thread may outlive static destruction order.
    static Engine* engine = new Engine;
    return *engine;
}

Engine::Engine() = default;

// Succeeds only for a handle recorded with a container kind; a feature handle, null or unknown
// handle gives KstErrorBadHandle, and any handle gives KstErrorApiNotStarted before start-up.
KstErrorType Engine::container(KstHandle handle, SimContainer** out) const {
    if (!m_started) return KstErrorApiNotStarted;
    auto it = m_handles.find(handle);
    if (handle == nullptr || it == m_handles.end()) return KstErrorBadHandle;
    switch (it->second) {
    case ObjectKind::TransportLayer: *out = static_cast<SimTransportLayer*>(handle); return KstErrorSuccess;
    case ObjectKind::Interface: *out = static_cast<SimInterface*>(handle); return KstErrorSuccess;
    case ObjectKind::Camera: *out = static_cast<SimCamera*>(handle); return KstErrorSuccess;
    case ObjectKind::Stream: *out = static_cast<SimStream*>(handle); return KstErrorSuccess;
    default: return KstErrorBadHandle;
    }
}

// A second call while started does nothing. A configuration folder set before the first start is
// kept; the state folder is read from the environment at every start.
KstErrorType Engine::startup() {
    if (m_started) return KstErrorSuccess;
    if (m_configDir.empty()) m_configDir = ConfigDirFromEnvironment();
    m_stateDir = StateDirFromEnvironment();
    MakeDirs(m_stateDir);
    m_bus.open(m_stateDir);
    m_started = true;
    // A new start-up finds the cameras as their descriptions say.
    for (auto& c : m_cameras) c->builtFrom.clear();
    std::string error;
    // A configuration that cannot be read only prints the reason: start-up still succeeds, with
    // nothing configured.
    if (!loadConfiguration(&error)) std::fprintf(stderr, "KstC: %s\n", error.c_str());
    // The first list is the starting state, not a plug event.
    for (auto& c : m_cameras) c->listed = c->present();
    // Interface events queued by the load above (m_started is already true) are dropped, so
    // callbacks hear only changes after start-up.
    m_events.clear();
    for (auto& i : m_interfaces) i->updateDeviceList();
    m_stop = false;
    // Each start gives its thread a new generation, which the loop passes to `stopping` before
    // each step.
    const uint64_t generation = ++m_generation;
    m_nextPoll = std::chrono::steady_clock::now() + kPollInterval;
    m_notifier = std::thread([this, generation] { notifierLoop(generation); });
    // Static, so the exit handler is registered once per process however often the engine
    // restarts; atexit handlers cannot be removed.
    static bool flushAtExit = false;
    if (!flushAtExit) {
        flushAtExit = true;
        // Registers written shortly before exit still reach the camera's storage.
        std::atexit([] {
            Engine& e = Engine::instance();
            std::lock_guard<std::mutex> lock(e.mutex);
            for (auto& c : e.m_cameras) c->flushState();
        });
    }
    // Shutdown and unregisterCallback compare the calling thread with this ID so the notifier
    // never joins or waits on itself.
    m_notifierId = m_notifier.get_id();
    return KstErrorSuccess;
}

// Stops the notifier, closes open cameras, and drops pending resets, registrations and events;
// cameras, interfaces and layers stay in their lists for the next start-up.
KstErrorType Engine::shutdown() {
    std::unique_lock<std::mutex> lock(mutex);
    if (!m_started) return KstErrorSuccess;
    if (m_stop) {
        // Another thread is shutting down: return when it is done, as it will.
        if (std::this_thread::get_id() != m_notifierId) m_callbackDone.wait(lock, [this] { return !m_started; });
        return KstErrorSuccess;
    }
    m_stop = true;
    m_wake.notify_all();
    if (std::this_thread::get_id() == m_notifierId) {
        // Called from a callback: the thread ends when that callback returns.
        m_notifier.detach();
    } else {
        // The lock is released while joining because the notifier needs the mutex to leave its
        // wait or finish a callback.
        lock.unlock();
        if (m_notifier.joinable()) m_notifier.join();
        lock.lock();
    }
    for (auto& c : m_cameras) {
        // Other programs see the camera free again, as after an explicit close.
        if (c->isOpen() && c->close() == KstErrorSuccess && c->present()) announce("close", c->id);
        // A reset in progress is forgotten with its pending return, so the camera does not stay
        // off the bus after the next start.
        c->resetting = false;
    }
    m_returns.clear();
    m_registrations.clear();
    m_events.clear();
    m_bus.close();
    m_started = false;
    m_notifierId = std::thread::id();
    // Wakes a second caller of shutdown waiting for m_started to become false.
    m_callbackDone.notify_all();
    return KstErrorSuccess;
}

SimTransportLayer* Engine::layerById(const std::string& id) {
    for (auto& l : m_layers)
        if (l->id == id) return l.get();
    return nullptr;
}

SimInterface* Engine::interfaceById(const std::string& id) {
    for (auto& i : m_interfaces)
        if (i->id == id) return i.get();
    return nullptr;
}

// Turns any exception from applying the configuration into false with a message prefixed by the
// configuration folder.
bool Engine::loadConfiguration(std::string* error) {
    const std::vector<std::string> before = m_config.errors;
    bool ok = false;
    try {
        ok = applyConfiguration(error);
    } catch (const std::exception& e) {
        if (error) *error = m_configDir + ": " + e.what();
    } catch (...) {
        if (error) *error = m_configDir + ": configuration not applied";
    }
    // Each problem once, not again at every reading of an unchanged folder.
    if (m_config.errors != before)
        for (const std::string& line : m_config.errors) std::fprintf(stderr, "KstC: %s\n", line.c_str());
    return ok;
}

// Matches layers, interfaces and cameras by ID, creating each on first sight with its feature
// handles registered before its own, and otherwise only updates name, link and presence. When
// cameras.xml cannot be read the work goes on with an empty configuration, so everything is marked
// absent and false is returned.
bool Engine::applyConfiguration(std::string* error) {
    ConfigDef config;
    std::string err;
    const bool ok = LoadConfig(m_configDir, config, err);
    // Taken even on failure, so a broken file is not re-read at every poll until it changes again.
    m_configStamp = fileStamp(m_configDir + "/cameras.xml");
    if (!ok) {
        if (error) *error = err;
        config = ConfigDef();
    }
    m_config = config;

    std::set<SimTransportLayer*> layersSeen;
    std::set<SimInterface*> interfacesSeen;
    for (const auto& tl : m_config.layers) {
        SimTransportLayer* layer = layerById(tl.id);
        if (!layer) {
            m_layers.push_back(std::make_unique<SimTransportLayer>());
            layer = m_layers.back().get();
            layer->id = tl.id;
            // These features are set once at creation; a later rename updates `name` but not
            // TLModelName.
            layer->addString("TLID", tl.id);
            layer->addString("TLVendorName", "Kestra");
            layer->addString("TLModelName", tl.name);
            layer->addString("TLType", TransportText(tl.type));
            for (auto& f : layer->features) addHandle(f.get(), ObjectKind::Feature);
            addHandle(layer, ObjectKind::TransportLayer);
        }
        layer->name = tl.name;
        layer->type = tl.type;
        layer->ctiPath = FindCti(tl.cti);
        layersSeen.insert(layer);
        for (const auto& idef : tl.interfaces) {
            SimInterface* iface = interfaceById(idef.id);
            if (!iface) {
                m_interfaces.push_back(std::make_unique<SimInterface>(this));
                iface = m_interfaces.back().get();
                iface->id = idef.id;
                for (auto& f : iface->features) addHandle(f.get(), ObjectKind::Feature);
                addHandle(iface, ObjectKind::Interface);
            }
            iface->name = idef.name;
            iface->layer = layer;
            interfacesSeen.insert(iface);
        }
    }
    for (auto& l : m_layers) l->present = layersSeen.count(l.get()) > 0;
    for (auto& i : m_interfaces) {
        const bool present = interfacesSeen.count(i.get()) > 0;
        // Plug events only for a change of presence while started.
        if (present && !i->present && m_started) queueInterfaceEvent(i.get(), KstUpdateTriggerPluggedIn);
        if (!present && i->present && m_started) queueInterfaceEvent(i.get(), KstUpdateTriggerPluggedOut);
        i->present = present;
    }

    // Cameras added at run time replace configured ones of the same ID and follow them; removed
    // IDs are skipped. m_order therefore lists file order, then added order.
    std::vector<CameraDef> defs;
    for (const auto& c : m_config.cameras)
        if (!m_removed.count(c.id) && !m_added.count(c.id)) defs.push_back(c);
    for (const auto& a : m_added) defs.push_back(a.second);
    std::set<SimCamera*> seen;
    m_order.clear();
    for (const auto& def : defs) {
        SimCamera* camera = nullptr;
        for (auto& c : m_cameras)
            if (c->id == def.id) camera = c.get();
        if (!camera) {
            m_cameras.push_back(std::make_unique<SimCamera>(this, def.id));
            camera = m_cameras.back().get();
            addHandle(camera, ObjectKind::Camera);
        }
        SimInterface* iface = interfaceById(def.interfaceId);
        if (!iface) {
            // No such interface: the first one of the camera's transport type, else the first one
            // at all (a camera of a transport the configuration does not list still shows up).
            for (auto& i : m_interfaces)
                if (i->present && i->layer && i->layer->type == def.model->transport) {
                    iface = i.get();
                    break;
                }
            for (auto& i : m_interfaces)
                if (!iface && i->present) iface = i.get();
        }
        // A camera with no present interface is skipped and so ends up not configured.
        if (!iface) continue;
        // An open camera keeps its build until it is closed.
        const std::string signature = SimCamera::signatureOf(def, iface) + "|" + m_stateDir;
        // A camera open while its description changes keeps its old build; the first reload after
        // it is closed sees a different signature and rebuilds it.
        if (!camera->isOpen() && camera->builtFrom != signature) {
            camera->build(def, iface);
            camera->builtFrom = signature;
        }
        camera->configured = true;
        seen.insert(camera);
        m_order.push_back(camera);
    }
    for (auto& c : m_cameras)
        if (!seen.count(c.get())) c->configured = false;
    applyPlugState();
    return ok;
}

// A plug override wins over the configured or added entry; cameras outside m_order keep their
// plugged flag. `listed` holds what callbacks were last told, so only a change queues an event.
void Engine::applyPlugState() {
    std::map<std::string, bool> configured;
    for (const auto& c : m_config.cameras) configured[c.id] = c.plugged;
    for (const auto& a : m_added) configured[a.first] = a.second.plugged;
    for (SimCamera* c : m_order) {
        auto override = m_plugOverrides.find(c->id);
        c->plugged = override != m_plugOverrides.end() ? override->second : configured[c->id];
    }
    // Removals first, then arrivals, each in list order.
    for (auto& c : m_cameras) {
        if (c->listed && !c->present()) {
            c->listed = false;
            // An open camera that disappears is marked stale rather than closed.
            if (c->isOpen()) c->stale = true;
            queueCameraEvent(c.get(), KstUpdateTriggerPluggedOut);
        }
    }
    for (SimCamera* c : m_order) {
        if (!c->listed && c->present()) {
            c->listed = true;
            queueCameraEvent(c, KstUpdateTriggerPluggedIn);
        }
    }
}

// In configuration order, then cameras added at run time.
std::vector<SimCamera*> Engine::listedCameras() const {
    std::vector<SimCamera*> out;
    for (SimCamera* c : m_order)
        if (c->present()) out.push_back(c);
    return out;
}

// Includes cameras no longer configured.
std::vector<SimCamera*> Engine::allCameras() const {
    std::vector<SimCamera*> out;
    for (const auto& c : m_cameras) out.push_back(c.get());
    return out;
}

std::vector<SimInterface*> Engine::listedInterfaces() const {
    std::vector<SimInterface*> out;
    for (const auto& i : m_interfaces)
        if (i->present) out.push_back(i.get());
    return out;
}

std::vector<SimTransportLayer*> Engine::listedLayers() const {
    std::vector<SimTransportLayer*> out;
    for (const auto& l : m_layers)
        if (l->present) out.push_back(l.get());
    return out;
}

// Matches the plain ID or the extended ID text; an absent camera is still returned while it is
// open.
SimCamera* Engine::findCamera(const std::string& id, bool includeAbsent) const {
    for (const auto& c : m_cameras) {
        if (c->id != id && c->extendedIdText != id) continue;
        if (includeAbsent || c->present() || c->isOpen()) return c.get();
    }
    return nullptr;
}

// A null camera gives an empty ID, which only faults naming no camera match, apart from the
// camera-independent calls.
KstErrorType Engine::callFault(const SimCamera* camera, KstSim::Call call) {
    return callFault(camera ? camera->id : std::string(), call);
}

// A fault set for "cam2" on CameraList therefore fires for a list call that names no camera.
KstErrorType Engine::callFault(const std::string& cameraId, KstSim::Call call) {
    // List and registration calls concern no camera: their faults apply whatever ID they name.
    const bool anyCamera = call == KstSim::Call::CameraList || call == KstSim::Call::ObserverRegistration ||
                           call == KstSim::Call::Startup;
    return callFault([&](const std::string& id) { return anyCamera || id == cameraId; }, call);
}

// A fault matches when it names this interface or any camera on it, absent cameras included.
KstErrorType Engine::callFault(const SimInterface* iface, KstSim::Call call) {
    return callFault(
        [&](const std::string& id) {
            if (id == iface->id) return true;
            const SimCamera* c = findCamera(id, true);
            return c && c->iface == iface;
        },
        call);
}

KstErrorType Engine::callFault(const SimTransportLayer* layer, KstSim::Call call) {
    return callFault(
        [&](const std::string& id) {
            if (id == layer->id) return true;
            const SimCamera* c = findCamera(id, true);
            return c && c->iface && c->iface->layer == layer;
        },
        call);
}

// The first matching fault in list order wins. An Identity fault matches any of the five identity
// calls. With skip 2, the third matching call returns the code; a non-persistent fault is removed
// when it fires. No match gives KstErrorSuccess, which callers test as false.
KstErrorType Engine::callFault(const std::function<bool(const std::string&)>& names, KstSim::Call call) {
    const bool identity = call == KstSim::Call::ExtendedId || call == KstSim::Call::PlainId ||
                          call == KstSim::Call::Model || call == KstSim::Call::Name ||
                          call == KstSim::Call::SerialNumber;
    for (auto it = callFaults.begin(); it != callFaults.end(); ++it) {
        if (it->call != call && !(identity && it->call == KstSim::Call::Identity)) continue;
        if (!it->camera.empty() && !names(it->camera)) continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        const KstErrorType code = it->code;
        // Erasing is safe here because the loop returns at once.
        if (!it->persistent) callFaults.erase(it);
        return code;
    }
    return KstErrorSuccess;
}

// An unknown ID keeps the part after its last "::": "tl::if::cam7" gives "cam7".
std::string Engine::cameraKey(const std::string& id) const {
    if (id.empty()) return id;  // every camera
    if (const SimCamera* c = findCamera(id, true)) return c->id;
    const size_t cut = id.rfind("::");
    return cut == std::string::npos ? id : id.substr(cut + 2);
}

size_t Engine::registrations(bool camera) const {
    size_t n = 0;
    for (const auto& r : m_registrations)
        if (r.camera == camera) ++n;
    return n;
}

// A fault with an empty key applies to every key. A Chunk fault with a positive argument fires
// only for that operation number. Unlike call faults there is no skip count.
bool Engine::featureFault(const std::string& key, const std::string& feature, KstSim::FeatureFault kind,
                          KstErrorType* code, int* argument, int operation) {
    for (auto it = featureFaults.begin(); it != featureFaults.end(); ++it) {
        if (it->kind != kind || it->feature != feature || !(it->key.empty() || it->key == key)) continue;
        if (kind == KstSim::FeatureFault::Chunk && it->argument > 0 && it->argument != operation) continue;
        if (code) *code = it->code;
        if (argument) *argument = it->argument;
        if (!it->persistent) featureFaults.erase(it);
        return true;
    }
    return false;
}

// Plug overrides and cameras added or removed at run time are kept.
void Engine::clearFaults() {
    callFaults.clear();
    featureFaults.clear();
    registerOverrides.clear();
    rangeOverrides.clear();
    cameraCountOverridden = false;
    plugAfterCount.clear();
}

void Engine::queueCameraEvent(SimCamera* camera, KstUpdateTriggerType reason) {
    if (!m_started) return;
    m_events.push_back({true, camera, reason});
    m_wake.notify_all();
}

void Engine::queueInterfaceEvent(SimInterface* iface, KstUpdateTriggerType reason) {
    if (!m_started) return;
    m_events.push_back({false, iface, reason});
    m_wake.notify_all();
}

// The firmware is taken before the camera is marked resetting, and applyPlugState then reports the
// change. tellOthers is false for resets heard from another process, so they are not posted back.
void Engine::startReset(SimCamera* camera, int delayMs, bool tellOthers) {
    camera->takeFirmware();
    camera->resetting = true;
    applyPlugState();
    m_returns.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), camera->id});
    m_wake.notify_all();
    if (tellOthers) announce("reset", camera->id, delayMs);
}

void Engine::announce(const std::string& event, const std::string& cameraId, int argument) {
    // The line is "<pid> <event> <id> <argument>"; pollOutside reads it back word by word through
    // DecodeName and skips its own pid.
    m_bus.post(std::to_string(::getpid()) + " " + event + " " + EncodeName(cameraId) + " " + std::to_string(argument));
}

// Malformed lines, own lines and unknown cameras are ignored. A reset already running is not
// restarted, and open/close notes become OpenStateChanged only for present cameras. Open cameras
// flush their state at each poll.
void Engine::pollOutside() {
    if (fileStamp(m_configDir + "/cameras.xml") != m_configStamp) loadConfiguration(nullptr);
    std::istringstream lines(m_bus.take());
    std::string line;
    const std::string self = std::to_string(::getpid());
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string pid, event, id;
        int argument = 0;
        if (!(words >> pid >> event >> id >> argument) || pid == self) continue;
        SimCamera* camera = findCamera(DecodeName(id), true);
        if (!camera) continue;
        if (event == "reset") {
            if (!camera->resetting) startReset(camera, argument, false);
        } else if ((event == "open" || event == "close") && camera->present()) {
            queueCameraEvent(camera, KstUpdateTriggerOpenStateChanged);
        }
    }
    for (auto& c : m_cameras)
        if (c->isOpen()) c->flushState();
}

// Registration IDs are collected first and each is looked up again after the lock is retaken,
// since a callback may unregister others. m_running names the callback in flight, letting
// unregisterCallback wait for it; the lock is free during the call so callbacks may call back into
// the API.
void Engine::deliver(std::unique_lock<std::mutex>& lock, uint64_t generation) {
    while (!m_events.empty() && !stopping(generation)) {
        const Event event = m_events.front();
        m_events.pop_front();
        std::vector<uint64_t> ids;
        for (const auto& r : m_registrations)
            if (r.camera == event.camera) ids.push_back(r.id);
        for (uint64_t id : ids) {
            if (stopping(generation)) break;
            const Registration* reg = nullptr;
            for (const auto& r : m_registrations)
                if (r.id == id) reg = &r;
            if (!reg) continue;  // unregistered meanwhile
            void* callback = reg->callback;
            void* context = reg->context;
            m_running = id;
            lock.unlock();
            if (event.camera)
                reinterpret_cast<KstCameraListCallback>(callback)(event.handle, event.reason, context);
            else
                reinterpret_cast<KstInterfaceListCallback>(callback)(event.handle, event.reason, context);
            lock.lock();
            m_running = 0;
            m_callbackDone.notify_all();
        }
    }
}

// Due returns clear `resetting` and trigger one applyPlugState. Events queued meanwhile, by the
// poll for example, loop at once without waiting; otherwise it sleeps until the next poll or the
// earliest return, and m_wake wakes it sooner.
void Engine::notifierLoop(uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping(generation)) {
        deliver(lock, generation);
        if (stopping(generation)) break;
        const auto now = std::chrono::steady_clock::now();
        bool returned = false;
        for (auto it = m_returns.begin(); it != m_returns.end();) {
            if (it->when <= now) {
                if (SimCamera* c = findCamera(it->cameraId, true)) c->resetting = false;
                it = m_returns.erase(it);
                returned = true;
            } else {
                ++it;
            }
        }
        if (returned) applyPlugState();
        if (now >= m_nextPoll) {
            pollOutside();
            m_nextPoll = now + kPollInterval;
        }
        if (!m_events.empty()) continue;
        auto wakeAt = m_nextPoll;
        for (const auto& r : m_returns)
            if (r.when < wakeAt) wakeAt = r.when;
        m_wake.wait_until(lock, wakeAt);
    }
}

// The same kind, function and context registered twice gives KstErrorInvalidCall.
KstErrorType Engine::registerCallback(bool camera, void* callback, void* context) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!m_started) return KstErrorApiNotStarted;
    if (callback == nullptr) return KstErrorBadParameter;
    if (KstErrorType err = callFault(std::string(), KstSim::Call::ObserverRegistration)) return err;
    for (const auto& r : m_registrations)
        if (r.camera == camera && r.callback == callback && r.context == context) return KstErrorInvalidCall;
    m_registrations.push_back({m_nextRegistration++, camera, callback, context});
    return KstErrorSuccess;
}

KstErrorType Engine::unregisterCallback(bool camera, void* callback, void* context) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!m_started) return KstErrorApiNotStarted;
    if (KstErrorType err = callFault(std::string(), KstSim::Call::ObserverRegistration)) return err;
    for (auto it = m_registrations.begin(); it != m_registrations.end(); ++it) {
        if (it->camera != camera || it->callback != callback || it->context != context) continue;
        const uint64_t id = it->id;
        m_registrations.erase(it);
        // Once this returns, the callback is not running and will not run again.
        if (std::this_thread::get_id() != m_notifierId)
            m_callbackDone.wait(lock, [&] { return m_running != id; });
        return KstErrorSuccess;
    }
    // No registration with this kind, function and context.
    return KstErrorNotFound;
}

}  // namespace kstsim
