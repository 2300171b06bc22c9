#pragma once
// The simulation engine behind the flat interface: one per process.
//
// One mutex guards all state. Callbacks run on the notification thread with no lock held.
// The notification thread also watches the configuration file and the state folder's event
// file, through which processes tell each other about device resets and open-state changes.

#include "EventBus.h"
#include "SimObjects.h"

#include <KstSim/KstSim.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace kstsim {

class Engine {
public:
    static Engine& instance();

    std::mutex mutex;

    // ---- called with the mutex held ----
    KstErrorType startup();
    bool started() const { return m_started; }
    template <typename T>
    KstErrorType object(KstHandle handle, ObjectKind kind, T** out) const {
        if (!m_started) return KstErrorApiNotStarted;
        // Handles are the objects' own addresses, known by kind; nothing else is dereferenced.
        auto it = m_handles.find(handle);
        if (handle == nullptr || it == m_handles.end() || it->second != kind) return KstErrorBadHandle;
        *out = static_cast<T*>(handle);
        return KstErrorSuccess;
    }
    KstErrorType container(KstHandle handle, SimContainer** out) const;
    void addHandle(const void* handle, ObjectKind kind) { m_handles[handle] = kind; }

    std::vector<SimCamera*> listedCameras() const;
    std::vector<SimCamera*> allCameras() const;
    std::vector<SimInterface*> listedInterfaces() const;
    std::vector<SimTransportLayer*> listedLayers() const;
    SimCamera* findCamera(const std::string& id, bool includeAbsent) const;

    KstErrorType callFault(const SimCamera* camera, KstSim::Call call);
    KstErrorType callFault(const std::string& cameraId, KstSim::Call call);
    // Faults of interface and transport-layer queries, named by the object's ID or by a camera on it.
    KstErrorType callFault(const SimInterface* iface, KstSim::Call call);
    KstErrorType callFault(const SimTransportLayer* layer, KstSim::Call call);
    // The plain ID under which faults, plug overrides and reset behaviours of a camera named by
    // plain or extended ID are kept; other IDs (interfaces, cameras not known yet) as they are,
    // less an extended ID's prefix.
    std::string cameraKey(const std::string& id) const;
    size_t registrations(bool camera) const;
    // Removes a once-fault when it fires. Returns true when a fault applies.
    // A chunk fault applies only to the operation its argument names (any when 0).
    bool featureFault(const std::string& key, const std::string& feature, KstSim::FeatureFault kind,
                      KstErrorType* code, int* argument, int operation = 0);

    void queueCameraEvent(SimCamera* camera, KstUpdateTriggerType reason);
    void queueInterfaceEvent(SimInterface* iface, KstUpdateTriggerType reason);
    // Device reset: leave now, return after the camera's delay; tells other processes.
    void startReset(SimCamera* camera, int delayMs, bool announce);
    void announce(const std::string& event, const std::string& cameraId, int argument = 0);

    // Configuration.
    // Reads the configuration folder again; a camera whose description is bad is left out and
    // reported (stderr and configurationErrors), and nothing thrown while reading leaves here.
    bool loadConfiguration(std::string* error);
    const std::vector<std::string>& configurationErrors() const { return m_config.errors; }
    void applyPlugState();
    const std::string& configDir() const { return m_configDir; }
    const std::string& stateDir() const { return m_stateDir; }
    void setConfigDir(const std::string& dir) { m_configDir = dir; }
    std::map<std::string, bool>& plugOverrides() { return m_plugOverrides; }
    std::map<std::string, CameraDef>& addedCameras() { return m_added; }
    std::set<std::string>& removedCameras() { return m_removed; }

    struct CallFaultRec {
        std::string camera;
        KstSim::Call call;
        KstErrorType code;
        bool persistent;
        int skip = 0;  // matching calls still let through
    };
    struct FeatureFaultRec {
        std::string key;
        std::string feature;
        KstSim::FeatureFault kind;
        KstErrorType code;
        bool persistent;
        int argument;
    };
    std::vector<CallFaultRec> callFaults;
    std::vector<FeatureFaultRec> featureFaults;
    struct ResetBehaviour {
        int delayMs = 300;
        KstErrorType refusal = 0;
    };
    std::map<std::string, ResetBehaviour> resetBehaviours;
    // Register reads that give a chosen value: (camera ID, address) -> value.
    std::map<std::pair<std::string, uint64_t>, uint32_t> registerOverrides;
    // Integer ranges that GetRange reports: (container ID or empty, feature) -> (minimum, maximum).
    std::map<std::pair<std::string, std::string>, std::pair<int64_t, int64_t>> rangeOverrides;
    // The count that the camera list's count query reports, when set.
    bool cameraCountOverridden = false;
    uint32_t cameraCountOverride = 0;
    // Cameras that the next count queries of the camera list plug in or pull out (camera ID,
    // plugged), one step each, in order; an empty ID changes nothing.
    std::deque<std::pair<std::string, bool>> plugAfterCount;
    // Drops every injected fault and reported value.
    void clearFaults();

    // ---- called without the mutex ----
    KstErrorType shutdown();
    KstErrorType registerCallback(bool camera, void* callback, void* context);
    KstErrorType unregisterCallback(bool camera, void* callback, void* context);

private:
    Engine();
    // The first fault of the call whose ID `names` accepts (an empty ID names everything).
    KstErrorType callFault(const std::function<bool(const std::string&)>& names, KstSim::Call call);
    void notifierLoop(uint64_t generation);
    void pollOutside();           // mutex held
    void deliver(std::unique_lock<std::mutex>& lock, uint64_t generation);
    bool stopping(uint64_t generation) const { return m_stop || generation != m_generation; }
    SimTransportLayer* layerById(const std::string& id);
    SimInterface* interfaceById(const std::string& id);

    bool m_started = false;
    std::string m_configDir;
    std::string m_stateDir;
    std::unordered_map<const void*, ObjectKind> m_handles;
    std::vector<std::unique_ptr<SimTransportLayer>> m_layers;
    std::vector<std::unique_ptr<SimInterface>> m_interfaces;
    std::vector<std::unique_ptr<SimCamera>> m_cameras;
    std::vector<SimCamera*> m_order;  // listing order
    bool applyConfiguration(std::string* error);

    ConfigDef m_config;
    std::map<std::string, bool> m_plugOverrides;
    std::map<std::string, CameraDef> m_added;
    std::set<std::string> m_removed;

    struct Event {
        bool camera;
        KstHandle handle;
        KstUpdateTriggerType reason;
    };
    std::deque<Event> m_events;
    struct Registration {
        uint64_t id;
        bool camera;
        void* callback;
        void* context;
    };
    std::vector<Registration> m_registrations;
    uint64_t m_nextRegistration = 1;
    uint64_t m_running = 0;  // registration whose callback runs now
    std::condition_variable m_wake;
    std::condition_variable m_callbackDone;
    std::thread m_notifier;
    std::thread::id m_notifierId;
    bool m_stop = false;
    uint64_t m_generation = 0;  // a notification thread serves only the start-up that made it

    struct Timed {
        std::chrono::steady_clock::time_point when;
        std::string cameraId;
    };
    std::vector<Timed> m_returns;  // cameras coming back after a reset

    EventBus m_bus;
    long long m_configStamp = 0;
    std::chrono::steady_clock::time_point m_nextPoll;
};

}  // namespace kstsim
