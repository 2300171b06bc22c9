#pragma once
// The simulated transport layers, interfaces, cameras and streams.

#include "Description.h"
#include "GrowingBytes.h"
#include "SimDefectMaps.h"
#include "SimFeature.h"
#include "SimMemory.h"
#include "Storage.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kstsim {

class Engine;
class SimCamera;

// Feature containers get these hooks; the engine does the generic checks around them.
class SimContainer : public Container {
public:
    explicit SimContainer(ObjectKind kind) : Container(kind) {}
    // Whether features may be used now (write: a value is written or a command runs).
    virtual KstErrorType checkAccess(bool write) const = 0;
    // Brings a dynamic value up to date before it is read.
    virtual KstErrorType refresh(SimFeature&) { return KstErrorSuccess; }
    // After a value was stored; a failure restores the old value.
    virtual KstErrorType onSet(SimFeature&) { return KstErrorSuccess; }
    virtual KstErrorType onCommand(SimFeature&) { return KstErrorSuccess; }
    // Camera whose log and faults cover this container (null: none).
    virtual SimCamera* camera() { return nullptr; }
    // Key under which faults of this container's features are registered.
    virtual std::string faultKey() const = 0;
};

class SimTransportLayer : public SimContainer {
public:
    SimTransportLayer() : SimContainer(ObjectKind::TransportLayer) {}
    KstErrorType checkAccess(bool) const override { return KstErrorSuccess; }
    std::string faultKey() const override { return id; }

    std::string id;
    std::string name;
    std::string ctiPath;
    KstTransportLayerType type = KstTransportLayerTypeUnknown;
    bool present = false;
};

class SimInterface : public SimContainer {
public:
    explicit SimInterface(Engine* engine);
    KstErrorType checkAccess(bool) const override { return KstErrorSuccess; }
    KstErrorType refresh(SimFeature& f) override;
    KstErrorType onCommand(SimFeature& f) override;
    std::string faultKey() const override { return id; }
    void updateDeviceList();

    Engine* engine;
    std::string id;
    std::string name;
    SimTransportLayer* layer = nullptr;
    bool present = false;
    std::vector<SimCamera*> deviceList;  // as of the last "DeviceUpdateList"
};

class SimStream : public SimContainer {
public:
    explicit SimStream(SimCamera* owner) : SimContainer(ObjectKind::Stream), m_camera(owner) {}
    KstErrorType checkAccess(bool write) const override;
    KstErrorType onCommand(SimFeature& f) override;
    SimCamera* camera() override { return m_camera; }
    std::string faultKey() const override;

private:
    SimCamera* m_camera;
};

class SimCamera : public SimContainer {
public:
    SimCamera(Engine* engine, const std::string& id);
    KstErrorType checkAccess(bool write) const override;
    KstErrorType refresh(SimFeature& f) override;
    KstErrorType onSet(SimFeature& f) override;
    KstErrorType onCommand(SimFeature& f) override;
    SimCamera* camera() override { return this; }
    std::string faultKey() const override { return id; }

    // Builds features, streams and memory from the description (only while closed).
    void build(const CameraDef& def, SimInterface* iface);
    // What a build depends on: rebuilt only when this changes, so settings outlive unrelated edits.
    static std::string signatureOf(const CameraDef& def, const SimInterface* iface);
    std::string builtFrom;
    const char* keep(const std::string& text);  // a text that stays valid for the process

    bool present() const { return configured && plugged && !resetting; }
    bool isOpen() const { return openMode != 0; }
    void log(const std::string& line);

    KstErrorType open(KstAccessModeType mode);
    KstErrorType close();
    KstAccessModeType permittedAccess() const;
    KstErrorType readMemory(uint64_t address, uint8_t* out, uint32_t size, uint32_t& moved);
    KstErrorType writeMemory(uint64_t address, const uint8_t* in, uint32_t size, uint32_t& moved);
    KstErrorType readRegisterWord(uint64_t address, uint32_t& value);
    void loadState();   // memory and defect maps from storage
    void flushState();  // back to storage when changed
    void resetStoredState() { m_stateLoaded = false; m_stateDirty = false; }  // storage was erased
    // On a restart: the version the firmware slot's file carries becomes the camera's (kept in
    // storage); a file without a version header leaves it and is logged.
    void takeFirmware();

    Engine* engine;
    std::string id;
    const char* idText = "";
    const char* extendedIdText = "";
    const char* modelText = "";
    const char* vendorText = "";
    const char* nameText = "";
    const char* serialText = "";
    std::shared_ptr<ModelDef> model;
    SimInterface* iface = nullptr;
    bool heldByOther = false;

    bool configured = false;  // listed in the configuration or added in-process
    bool plugged = false;     // configuration or in-process plug state
    bool resetting = false;   // away after a device reset
    bool stale = false;       // unplugged while open: only Close works
    bool listed = false;      // present as of the last plug-state update
    int64_t fileResult = 0;   // "FileOperationResult"
    KstAccessModeType openMode = 0;
    CameraStorage storage;

    std::vector<std::unique_ptr<SimStream>> streams;
    std::vector<KstHandle> streamHandles;
    std::vector<std::unique_ptr<SimFeature>> retiredFeatures;
    std::vector<std::unique_ptr<SimStream>> retiredStreams;

    std::vector<std::string> operationLog;
    // Commands asked whether they are done and answered "not yet", since the log was cleared.
    int commandsNotDone = 0;
    int resetDelayMs = 300;
    KstErrorType resetRefusal = 0;

private:
    struct OpenFile {
        bool open = false;
        int entry = -1;
        std::string name;
        int mode = 0;  // 0 Read, 1 Write, 2 ReadWrite
        StoredFileReader stored;      // opened for reading: the file as it was stored
        GrowingBytes content;          // opened for writing: the file as written so far
        int operations = 0;
        // Bytes of the camera's other files, for the capacity check of each chunk written; counted
        // at the first chunk and again only when the storage changed since.
        bool othersCounted = false;
        uint64_t others = 0;
        uint64_t othersAt = 0;
    };
    const FileEntryDef* selectedEntry() const;
    std::string fileKey(const FileEntryDef& entry) const;
    KstErrorType executeFileOperation();
    void showFirmwareVersion(const std::string& version);
    size_t selectedDefectMap() const;
    // A word as the camera's byte order keeps it in memory, read as a host word; and back.
    uint32_t cameraOrder(uint32_t value) const;

    std::deque<std::string> m_kept;  // never shrinks: pointers into it are handed out
    OpenFile m_file;
    SimMemory m_memory;
    SimDefectMaps m_defectMaps;
    bool m_stateLoaded = false;
    bool m_stateDirty = false;

public:
    // Control-interface read-back.
    bool defectMapWords(uint32_t index, std::vector<uint32_t>& words);
    bool memoryBytes(uint64_t address, uint32_t size, std::vector<uint8_t>& out);
    // Control-interface writes, past access rights; stored at once while the camera is closed.
    bool setMemoryBytes(uint64_t address, const std::vector<uint8_t>& bytes);
    bool setDefectMapWords(uint32_t index, const std::vector<uint32_t>& words);
};

}  // namespace kstsim
