/*
 * Builds and runs the simulated objects a camera exposes: an interface listing its attached
 * cameras, a stream, and the camera itself. SimCamera::build retires the previous features and
 * streams, then adds standard device features, clones the model's features, and adds file access,
 * NUC, defect-map and user-set features when the model describes them, registering each as an
 * engine handle. open and close take and release the storage lock and load or flush stored state;
 * streams defer to the camera's checkAccess. Commands reach onCommand, which dispatches file
 * operations, device resets and acquisition start and stop.
 */
#include "Engine.h"
#include "SimFileAccess.h"

#include <algorithm>

namespace kstsim {

// ---------------------------------------------------------------- interface

SimInterface::SimInterface(Engine* e) : SimContainer(ObjectKind::Interface), engine(e) {
    // These features describe one camera at a time, chosen by DeviceSelector. The string and
    // status values are filled in by refresh, not at construction.
    addCommand("DeviceUpdateList");
    addInt("DeviceSelector", 0, 0, 0);
    addString("DeviceID", "");
    addString("DeviceVendorName", "");
    addString("DeviceModelName", "");
    addString("DeviceSerialNumber", "");
    addString("DeviceUserID", "");
    addEnum("DeviceAccessStatus", {{"Unknown", 0, true}, {"ReadWrite", 1, true}, {"ReadOnly", 2, true},
                                   {"NoAccess", 3, true}, {"Busy", 4, true}},
            0, false);
}

void SimInterface::updateDeviceList() {
    deviceList.clear();
    // Only listed cameras attached to this interface are kept, in the engine's order.
    for (SimCamera* c : engine->listedCameras())
        if (c->iface == this) deviceList.push_back(c);
    SimFeature* selector = find("DeviceSelector");
    // The selector's maximum is the last index: three cameras give 2. With no cameras it stays 0,
    // so the range never goes negative.
    selector->intMax = deviceList.empty() ? 0 : static_cast<int64_t>(deviceList.size()) - 1;
    // If the list shrank below the current selection, the selection falls back to the first
    // camera.
    if (selector->intValue > selector->intMax) selector->intValue = 0;
}

KstErrorType SimInterface::refresh(SimFeature& f) {
    const int64_t index = find("DeviceSelector")->intValue;
    // An index outside the list, as happens when the list is empty, selects no camera, and every
    // string then reads empty.
    SimCamera* c = index >= 0 && index < static_cast<int64_t>(deviceList.size()) ? deviceList[index] : nullptr;
    if (f.name == "DeviceID") f.stringValue = c ? c->idText : "";
    else if (f.name == "DeviceVendorName") f.stringValue = c ? c->vendorText : "";
    else if (f.name == "DeviceModelName") f.stringValue = c ? c->modelText : "";
    else if (f.name == "DeviceSerialNumber") f.stringValue = c ? c->serialText : "";
    else if (f.name == "DeviceUserID") f.stringValue = c ? c->nameText : "";
    else if (f.name == "DeviceAccessStatus") {
        if (!c) f.currentEntry = 0;
        else {
            const KstAccessModeType a = c->permittedAccess();
            // An open camera reads Busy (4). Otherwise full or lite access reads ReadWrite (1) and
            // anything else ReadOnly (2). Without a camera it reads Unknown (0), and NoAccess is
            // never reported here.
            f.currentEntry = c->isOpen() ? 4 : (a & (KstAccessModeFull | KstAccessModeLite)) ? 1 : 2;
        }
    }
    return KstErrorSuccess;
}

KstErrorType SimInterface::onCommand(SimFeature& f) {
    if (f.name == "DeviceUpdateList") updateDeviceList();
    return KstErrorSuccess;
}

// ---------------------------------------------------------------- stream

KstErrorType SimStream::checkAccess(bool write) const { return m_camera->checkAccess(write); }

// A stream reports its camera's id as its fault key.
std::string SimStream::faultKey() const { return m_camera->id; }

KstErrorType SimStream::onCommand(SimFeature& f) {
    if (f.name == "GVSPAdjustPacketSize") {
        // The packet size becomes 8228 capped at the feature's maximum: with a maximum of 1500 it
        // becomes 1500.
        if (SimFeature* size = find("GVSPPacketSize")) size->intValue = std::min<int64_t>(size->intMax, 8228);
    }
    return KstErrorSuccess;
}

// ---------------------------------------------------------------- camera

SimCamera::SimCamera(Engine* e, const std::string& cameraId) : SimContainer(ObjectKind::Camera), engine(e), id(cameraId) {}

// Each call appends a new copy to m_kept and returns its C string. Nothing is ever removed, so
// each rebuild adds more copies.
const char* SimCamera::keep(const std::string& text) {
    m_kept.push_back(text);
    return m_kept.back().c_str();
}

void SimCamera::log(const std::string& line) {
    // When the log reaches 200000 lines, the oldest 100000 are dropped in one go. This keeps it
    // bounded while trimming only rarely.
    if (operationLog.size() >= 200000) operationLog.erase(operationLog.begin(), operationLog.begin() + 100000);
    operationLog.push_back(line);
}

std::string SimCamera::signatureOf(const CameraDef& def, const SimInterface* iface) {
    // Joins model signature, serial, name, interface id and held flag with '|'. For example, no
    // interface and not held gives "sig|S1|Cam||free".
    return def.model->signature + "|" + def.serial + "|" + def.name + "|" + (iface ? iface->id : std::string()) + "|" +
           (def.heldByOther ? "held" : "free");
}

void SimCamera::build(const CameraDef& def, SimInterface* newIface) {
    // Old features are marked retired and moved into retiredFeatures rather than freed. Stream
    // features are marked the same way, and their streams go to retiredStreams.
    for (auto& f : features) {
        f->retired = true;
        retiredFeatures.push_back(std::move(f));
    }
    features.clear();
    byName.clear();
    for (auto& s : streams) {
        for (auto& f : s->features) f->retired = true;
        retiredStreams.push_back(std::move(s));
    }
    streams.clear();
    streamHandles.clear();

    model = def.model;
    iface = newIface;
    heldByOther = def.heldByOther;
    const ModelDef& m = *model;
    // A missing interface or layer becomes "none", so a camera cam1 with no interface gets the
    // extended ID "none::none::cam1".
    const std::string layerId = iface && iface->layer ? iface->layer->id : std::string("none");
    const std::string ifaceId = iface ? iface->id : std::string("none");
    idText = keep(id);
    extendedIdText = keep(layerId + "::" + ifaceId + "::" + id);
    modelText = keep(m.model);
    vendorText = keep(m.vendor);
    // An empty configured name falls back to the model's default name, and an empty serial falls
    // back to the plain id.
    nameText = keep(def.name.empty() ? m.defaultName : def.name);
    serialText = keep(def.serial.empty() ? id : def.serial);

    addString("DeviceVendorName", vendorText);
    addString("DeviceModelName", modelText);
    addString("DeviceSerialNumber", serialText);
    addString("DeviceUserID", nameText);
    addString("DeviceID", idText);
    addString("DeviceFirmwareVersion", m.firmware);
    addString("DeviceManufacturerInfo", m.manufacturerInfo);
    addCommand("DeviceReset");
    addInt("TLParamsLocked", 0, 0, 1);
    addCommand("AcquisitionStart");
    addCommand("AcquisitionStop");
    // The model's own features are cloned after the fixed device features.
    for (const auto& p : m.features.features) CloneFeature(*p, *this);

    if (m.fileAccess) {
        std::vector<EnumEntryDef> entries;
        for (size_t i = 0; i < m.files.size(); ++i)
            entries.push_back({m.files[i].entry, static_cast<int64_t>(i), m.files[i].available});
        addEnum("FileSelector", entries);
        if (m.filenameFeature) {
            SimFeature* name = addString("Filename", "", true);
            name->stringMaxLength = 255;
        }
        addInt("FilenameIndex", 0, 0, 4095);
        addInt("FilenameCount", 0, 0, 4096, 1, false);
        addEnum("FileOpenMode", {{"Read", ModeRead, true}, {"Write", ModeWrite, true}, {"ReadWrite", ModeReadWrite, true}});
        addEnum("FileOperationSelector", {{"Open", OpOpen, true},
                                          {"Close", OpClose, true},
                                          {"Read", OpRead, true},
                                          {"Write", OpWrite, true},
                                          {"Delete", OpDelete, true}});
        addCommand("FileOperationExecute");
        addEnum("FileOperationStatus", {{"Success", 0, true}, {"Failure", 1, true}}, 0, false);
        addInt("FileOperationResult", 0, 0, kFileChunk, 1, false);
        addInt("FileAccessOffset", 0, 0, static_cast<int64_t>(m.storageCapacity));
        // The length starts at one chunk and is writable only when the model says so.
        // executeFileOperation checks the same writable flag to decide how much to write.
        addInt("FileAccessLength", kFileChunk, 0, kFileChunk, 1, m.lengthWritable);
        SimFeature* buffer = add("FileAccessBuffer", KstFeatureDataRaw);
        buffer->rawMaxSize = kFileChunk;
        addInt("FileSize", 0, 0, INT64_MAX, 1, false);
        addInt("FilesystemFreeSize", 0, 0, INT64_MAX, 1, false);
        // FileChunkId exists only if at least one file entry carries a chunk id.
        if (std::any_of(m.files.begin(), m.files.end(), [](const FileEntryDef& f) { return f.hasChunkId; }))
            addInt("FileChunkId", 0, 0, UINT32_MAX, 1, false);
    }
    if (!m.nucControl.empty()) {
        std::vector<EnumEntryDef> entries;
        for (size_t i = 0; i < m.nucControl.size(); ++i) entries.push_back({m.nucControl[i], static_cast<int64_t>(i), true});
        addEnum("NucControl", entries);
        addInt("nucControl", 0, 0, 255);
    }
    if (!m.defectStorage.empty()) {
        if (m.defectRevision >= 0) addInt("DefectPixelCorrection_Revision", m.defectRevision, 0, 255, 1, false);
        addInt("DefectPixelCorrection_MapMaxSize", m.defectMaxEntries, 0, INT32_MAX, 1, false);
        if (m.defectStorage == "register") {
            std::vector<EnumEntryDef> entries;
            for (size_t i = 0; i < m.defectMaps.size(); ++i)
                entries.push_back({m.defectMaps[i], static_cast<int64_t>(i), true});
            addEnum("DefectPixelCorrection_MapSelect", entries, entries.size() > 1 ? 1 : 0);
        }
    }
    if (!m.userSets.empty()) {
        std::vector<EnumEntryDef> entries;
        for (size_t i = 0; i < m.userSets.size(); ++i) entries.push_back({m.userSets[i], static_cast<int64_t>(i), true});
        addEnum("UserSetSelector", entries);
        addCommand("UserSetSave");
        addCommand("UserSetLoad");
    }
    // Camera features are registered as handles here, and stream features separately below once
    // the stream has cloned them.
    for (auto& f : features) engine->addHandle(f.get(), ObjectKind::Feature);

    if (m.hasStream) {
        auto stream = std::make_unique<SimStream>(this);
        for (const auto& p : m.streamFeatures.features) CloneFeature(*p, *stream);
        for (auto& f : stream->features) engine->addHandle(f.get(), ObjectKind::Feature);
        engine->addHandle(stream.get(), ObjectKind::Stream);
        streamHandles.push_back(stream.get());
        streams.push_back(std::move(stream));
    }
    // Storage is rooted at the engine's state folder and the plain id, and missing factory files
    // are recreated.
    storage.setRoot(engine->stateDir(), id);
    storage.ensureFactory(m);
    // A version flashed earlier outlives the process.
    std::vector<uint8_t> flashed;
    // A firmware blob saved by takeFirmware is read back, so the reported version survives a
    // rebuild.
    if (storage.readBlob("firmware", flashed) && !flashed.empty())
        showFirmwareVersion(std::string(flashed.begin(), flashed.end()));
    // Stored state is marked unloaded so that open's loadState reads it afresh, and any open file
    // is dropped.
    m_stateLoaded = false;
    m_file = OpenFile();
}

KstErrorType SimCamera::checkAccess(bool write) const {
    // A stale camera fails every access, even one that is open.
    if (stale) return KstErrorOther;
    if (!isOpen()) return KstErrorDeviceNotOpen;
    // Writes need Full, Config or Lite access. A read-only open may only read.
    if (write && !(openMode & (KstAccessModeFull | KstAccessModeConfig | KstAccessModeLite))) return KstErrorInvalidAccess;
    return KstErrorSuccess;
}

KstAccessModeType SimCamera::permittedAccess() const {
    // A camera held by another application is read-only whatever its model allows.
    if (heldByOther) return KstAccessModeRead;
    KstAccessModeType access = model ? model->permittedAccess : KstAccessModeType(KstAccessModeRead);
    // Another process holding the camera takes full access away.
    if (!storage.isLocked() && storage.lockedElsewhere()) access &= ~(KstAccessModeFull | KstAccessModeLite | KstAccessModeConfig);
    return access;
}

KstErrorType SimCamera::open(KstAccessModeType mode) {
    // Opening twice is an InvalidCall. A mode with neither write nor read bits is a BadParameter.
    if (isOpen()) return KstErrorInvalidCall;
    const bool wantsFull = mode & (KstAccessModeFull | KstAccessModeLite | KstAccessModeConfig);
    if (!wantsFull && !(mode & KstAccessModeRead)) return KstErrorBadParameter;
    if (wantsFull) {
        if (heldByOther || !(model->permittedAccess & (KstAccessModeFull | KstAccessModeLite | KstAccessModeConfig)))
            return KstErrorInvalidAccess;
        // The storage lock is taken only for modes that can write, so read-only opens never
        // contend for it. A failed lock refuses the open.
        if (!storage.lock()) return KstErrorInvalidAccess;
    }
    openMode = mode;
    stale = false;
    m_file = OpenFile();
    loadState();
    return KstErrorSuccess;
}

KstErrorType SimCamera::close() {
    if (!isOpen()) return KstErrorDeviceNotOpen;
    // State is flushed before the lock is released, so another holder that locks next sees it.
    flushState();
    m_stateLoaded = false;  // the next reader loads what is stored
    m_file = OpenFile();
    openMode = 0;
    stale = false;
    storage.unlock();
    // Closing clears TLParamsLocked even if acquisition was never stopped.
    if (SimFeature* locked = find("TLParamsLocked")) locked->intValue = 0;
    return KstErrorSuccess;
}

KstErrorType SimCamera::onCommand(SimFeature& f) {
    if (f.name == "FileOperationExecute") {
        const KstErrorType err = executeFileOperation();
        // Status entry 0 is Success and 1 is Failure, following the operation's result.
        if (SimFeature* status = find("FileOperationStatus")) status->currentEntry = err == KstErrorSuccess ? 0 : 1;
        return err;
    }
    if (f.name == "DeviceReset") {
        const auto it = engine->resetBehaviours.find(id);
        const Engine::ResetBehaviour behaviour = it == engine->resetBehaviours.end() ? Engine::ResetBehaviour() : it->second;
        // A camera with no stored behaviour uses a default ResetBehaviour. A non-zero refusal is
        // returned without starting a reset.
        if (behaviour.refusal != 0) return behaviour.refusal;
        engine->startReset(this, behaviour.delayMs, true);
        return KstErrorSuccess;
    }
    if (f.name == "AcquisitionStart" || f.name == "AcquisitionStop") {
        // TLParamsLocked reads 1 between AcquisitionStart and AcquisitionStop.
        if (SimFeature* locked = find("TLParamsLocked")) locked->intValue = f.name == "AcquisitionStart" ? 1 : 0;
    }
    return KstErrorSuccess;
}

}  // namespace kstsim
