#include "Engine.h"

#include <algorithm>
#include <cstring>

namespace kstsim {

namespace {

constexpr uint64_t kDefectControl = 0x10004000;
constexpr uint64_t kDefectSelected = 0x10004014;
constexpr uint64_t kDefectClear = 0x10004018;
constexpr uint64_t kDefectCount = 0x1000401C;
constexpr uint64_t kDefectMax = 0x10004020;
constexpr uint64_t kDefectControlEnd = 0x10004100;
constexpr uint64_t kDefectEntries = 0x10025000;
constexpr uint32_t kEmptyWord = 0xFFFFFFFFu;
constexpr uint32_t kChunk = 65536;

enum FileMode { ModeRead = 0, ModeWrite = 1, ModeReadWrite = 2 };
enum FileOperation { OpOpen = 0, OpClose = 1, OpRead = 2, OpWrite = 3, OpDelete = 4 };

bool opensIn(const FileEntryDef& entry, int mode) {
    return (mode == ModeRead && entry.opensRead) || (mode == ModeWrite && entry.opensWrite) ||
           (mode == ModeReadWrite && entry.opensReadWrite);
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t getU32(const std::vector<uint8_t>& in, size_t& pos) {
    if (pos + 4 > in.size()) {
        pos = in.size() + 1;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[pos + i]) << (8 * i);
    pos += 4;
    return v;
}

}  // namespace

// ---------------------------------------------------------------- interface

SimInterface::SimInterface(Engine* e) : SimContainer(ObjectKind::Interface), engine(e) {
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
    for (SimCamera* c : engine->listedCameras())
        if (c->iface == this) deviceList.push_back(c);
    SimFeature* selector = find("DeviceSelector");
    selector->intMax = deviceList.empty() ? 0 : static_cast<int64_t>(deviceList.size()) - 1;
    if (selector->intValue > selector->intMax) selector->intValue = 0;
}

KstErrorType SimInterface::refresh(SimFeature& f) {
    const int64_t index = find("DeviceSelector")->intValue;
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

std::string SimStream::faultKey() const { return m_camera->id; }

KstErrorType SimStream::onCommand(SimFeature& f) {
    if (f.name == "GVSPAdjustPacketSize") {
        if (SimFeature* size = find("GVSPPacketSize")) size->intValue = std::min<int64_t>(size->intMax, 8228);
    }
    return KstErrorSuccess;
}

// ---------------------------------------------------------------- camera

SimCamera::SimCamera(Engine* e, const std::string& cameraId) : SimContainer(ObjectKind::Camera), engine(e), id(cameraId) {}

const char* SimCamera::keep(const std::string& text) {
    m_kept.push_back(text);
    return m_kept.back().c_str();
}

void SimCamera::log(const std::string& line) {
    if (operationLog.size() >= 200000) operationLog.erase(operationLog.begin(), operationLog.begin() + 100000);
    operationLog.push_back(line);
}

std::string SimCamera::signatureOf(const CameraDef& def, const SimInterface* iface) {
    return def.model->signature + "|" + def.serial + "|" + def.name + "|" + (iface ? iface->id : std::string()) + "|" +
           (def.heldByOther ? "held" : "free");
}

void SimCamera::build(const CameraDef& def, SimInterface* newIface) {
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
    const std::string layerId = iface && iface->layer ? iface->layer->id : std::string("none");
    const std::string ifaceId = iface ? iface->id : std::string("none");
    idText = keep(id);
    extendedIdText = keep(layerId + "::" + ifaceId + "::" + id);
    modelText = keep(m.model);
    vendorText = keep(m.vendor);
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
        addInt("FileOperationResult", 0, 0, kChunk, 1, false);
        addInt("FileAccessOffset", 0, 0, static_cast<int64_t>(m.storageCapacity));
        addInt("FileAccessLength", kChunk, 0, kChunk, 1, m.lengthWritable);
        SimFeature* buffer = add("FileAccessBuffer", KstFeatureDataRaw);
        buffer->rawMaxSize = kChunk;
        addInt("FileSize", 0, 0, INT64_MAX, 1, false);
        addInt("FilesystemFreeSize", 0, 0, INT64_MAX, 1, false);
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
    for (auto& f : features) engine->addHandle(f.get(), ObjectKind::Feature);

    if (m.hasStream) {
        auto stream = std::make_unique<SimStream>(this);
        for (const auto& p : m.streamFeatures.features) CloneFeature(*p, *stream);
        for (auto& f : stream->features) engine->addHandle(f.get(), ObjectKind::Feature);
        engine->addHandle(stream.get(), ObjectKind::Stream);
        streamHandles.push_back(stream.get());
        streams.push_back(std::move(stream));
    }
    storage.setRoot(engine->stateDir(), id);
    storage.ensureFactory(m);
    m_stateLoaded = false;
    m_file = OpenFile();
}

KstErrorType SimCamera::checkAccess(bool write) const {
    if (stale) return KstErrorOther;
    if (!isOpen()) return KstErrorDeviceNotOpen;
    if (write && !(openMode & (KstAccessModeFull | KstAccessModeConfig | KstAccessModeLite))) return KstErrorInvalidAccess;
    return KstErrorSuccess;
}

KstAccessModeType SimCamera::permittedAccess() const {
    if (heldByOther) return KstAccessModeRead;
    KstAccessModeType access = model ? model->permittedAccess : KstAccessModeType(KstAccessModeRead);
    // Another process holding the camera takes full access away.
    if (!storage.isLocked() && storage.lockedElsewhere()) access &= ~(KstAccessModeFull | KstAccessModeLite | KstAccessModeConfig);
    return access;
}

KstErrorType SimCamera::open(KstAccessModeType mode) {
    if (isOpen()) return KstErrorInvalidCall;
    const bool wantsFull = mode & (KstAccessModeFull | KstAccessModeLite | KstAccessModeConfig);
    if (!wantsFull && !(mode & KstAccessModeRead)) return KstErrorBadParameter;
    if (wantsFull) {
        if (heldByOther || !(model->permittedAccess & (KstAccessModeFull | KstAccessModeLite | KstAccessModeConfig)))
            return KstErrorInvalidAccess;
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
    flushState();
    m_stateLoaded = false;  // the next reader loads what is stored
    m_file = OpenFile();
    openMode = 0;
    stale = false;
    storage.unlock();
    if (SimFeature* locked = find("TLParamsLocked")) locked->intValue = 0;
    return KstErrorSuccess;
}

// ------------------------------------------------------------ file access

const FileEntryDef* SimCamera::selectedEntry() const {
    SimFeature* selector = find("FileSelector");
    if (!selector || !model || selector->currentEntry >= model->files.size()) return nullptr;
    return &model->files[selector->currentEntry];
}

std::string SimCamera::fileKey(const FileEntryDef& entry) const {
    if (!entry.list) return std::string();
    SimFeature* name = find("Filename");
    return name ? name->stringValue : std::string();
}

KstErrorType SimCamera::refresh(SimFeature& f) {
    if (!model || !model->fileAccess) return KstErrorSuccess;
    const FileEntryDef* entry = selectedEntry();
    if (f.name == "FileSize") {
        const int64_t size = entry ? storage.size(entry->entry, fileKey(*entry)) : -1;
        f.intValue = size < 0 ? 0 : size;
    } else if (f.name == "FilesystemFreeSize") {
        const uint64_t used = storage.usedBytes();
        f.intValue = used >= model->storageCapacity ? 0 : static_cast<int64_t>(model->storageCapacity - used);
    } else if (f.name == "FilenameCount") {
        if (!entry) f.intValue = 0;
        else if (entry->list) f.intValue = static_cast<int64_t>(storage.names(entry->entry).size());
        else f.intValue = storage.exists(entry->entry, std::string()) ? 1 : 0;
    } else if (f.name == "FileChunkId") {
        if (!entry || !entry->hasChunkId) return KstErrorInvalidAccess;
        f.intValue = entry->chunkId;
    }
    return KstErrorSuccess;
}

KstErrorType SimCamera::onSet(SimFeature& f) {
    if (f.name == "FileOpenMode") {
        const FileEntryDef* entry = selectedEntry();
        if (!entry) return KstErrorInvalidValue;
        return opensIn(*entry, static_cast<int>(f.entries[f.currentEntry].value)) ? KstErrorSuccess
                                                                                   : KstErrorInvalidValue;
    }
    if (f.name == "FilenameIndex") {
        const FileEntryDef* entry = selectedEntry();
        if (!entry) return KstErrorInvalidValue;
        std::vector<std::string> names;
        if (entry->list) names = storage.names(entry->entry);
        else if (storage.exists(entry->entry, std::string())) names.push_back(entry->entry);
        if (f.intValue >= static_cast<int64_t>(names.size())) return KstErrorInvalidValue;
        if (SimFeature* name = find("Filename")) name->stringValue = names[static_cast<size_t>(f.intValue)];
        return KstErrorSuccess;
    }
    return KstErrorSuccess;
}

KstErrorType SimCamera::onCommand(SimFeature& f) {
    if (f.name == "FileOperationExecute") {
        const KstErrorType err = executeFileOperation();
        if (SimFeature* status = find("FileOperationStatus")) status->currentEntry = err == KstErrorSuccess ? 0 : 1;
        return err;
    }
    if (f.name == "DeviceReset") {
        const auto it = engine->resetBehaviours.find(id);
        const Engine::ResetBehaviour behaviour = it == engine->resetBehaviours.end() ? Engine::ResetBehaviour() : it->second;
        if (behaviour.refusal != 0) return behaviour.refusal;
        engine->startReset(this, behaviour.delayMs, true);
        return KstErrorSuccess;
    }
    if (f.name == "AcquisitionStart" || f.name == "AcquisitionStop") {
        if (SimFeature* locked = find("TLParamsLocked")) locked->intValue = f.name == "AcquisitionStart" ? 1 : 0;
    }
    return KstErrorSuccess;
}

KstErrorType SimCamera::executeFileOperation() {
    SimFeature* op = find("FileOperationSelector");
    const int operation = static_cast<int>(op->entries[op->currentEntry].value);
    SimFeature* result = find("FileOperationResult");
    result->intValue = 0;
    const FileEntryDef* entry = selectedEntry();
    int code = 0;
    int argument = 0;
    switch (operation) {
    case OpOpen: {
        if (m_file.open) return KstErrorInvalidCall;
        if (!entry) return KstErrorInvalidValue;
        SimFeature* modeFeature = find("FileOpenMode");
        const int mode = static_cast<int>(modeFeature->entries[modeFeature->currentEntry].value);
        // The mode may have been chosen while another entry was selected.
        if (!opensIn(*entry, mode)) return KstErrorInvalidAccess;
        const std::string name = fileKey(*entry);
        if (entry->list && name.empty()) return KstErrorInvalidValue;
        OpenFile file;
        file.entry = static_cast<int>(find("FileSelector")->currentEntry);
        file.name = name;
        file.mode = mode;
        if (mode == ModeRead && !storage.exists(entry->entry, name)) return KstErrorNotFound;
        if (mode != ModeWrite && storage.exists(entry->entry, name) && !storage.read(entry->entry, name, file.content))
            return KstErrorOther;
        file.open = true;
        m_file = std::move(file);
        return KstErrorSuccess;
    }
    case OpClose: {
        if (!m_file.open) return KstErrorInvalidCall;
        if (engine->featureFault(id, "FileOperationExecute", KstSim::FeatureFault::CloseFile, &code, &argument)) {
            m_file = OpenFile();  // the camera drops the unfinished file
            return code;
        }
        const FileEntryDef& opened = model->files[static_cast<size_t>(m_file.entry)];
        KstErrorType err = KstErrorSuccess;
        if (m_file.mode != ModeRead && !storage.write(opened.entry, m_file.name, m_file.content)) err = KstErrorResources;
        m_file = OpenFile();
        return err;
    }
    case OpRead:
    case OpWrite: {
        if (!m_file.open) return KstErrorInvalidCall;
        if (operation == OpRead && m_file.mode == ModeWrite) return KstErrorInvalidAccess;
        if (operation == OpWrite && m_file.mode == ModeRead) return KstErrorInvalidAccess;
        ++m_file.operations;
        if (engine->featureFault(id, "FileOperationExecute", KstSim::FeatureFault::Chunk, &code, &argument,
                                 m_file.operations))
            return code;
        SimFeature* offsetFeature = find("FileAccessOffset");
        SimFeature* lengthFeature = find("FileAccessLength");
        SimFeature* buffer = find("FileAccessBuffer");
        const uint64_t offset = static_cast<uint64_t>(offsetFeature->intValue);
        if (operation == OpWrite) {
            const uint64_t n = lengthFeature->writable ? static_cast<uint64_t>(lengthFeature->intValue) : buffer->rawValue.size();
            if (n > buffer->rawValue.size()) return KstErrorInvalidValue;
            const uint64_t end = offset + n;
            const uint64_t newSize = std::max<uint64_t>(m_file.content.size(), end);
            const FileEntryDef& opened = model->files[static_cast<size_t>(m_file.entry)];
            const int64_t committed = storage.size(opened.entry, m_file.name);
            const uint64_t others = storage.usedBytes() - (committed > 0 ? static_cast<uint64_t>(committed) : 0);
            if (newSize > m_file.content.size() && others + newSize > model->storageCapacity) return KstErrorResources;
            if (end > m_file.content.size()) m_file.content.resize(end, 0);
            if (n) std::memcpy(m_file.content.data() + offset, buffer->rawValue.data(), n);
            result->intValue = static_cast<int64_t>(n);
        } else {
            if (offset > m_file.content.size()) return KstErrorInvalidValue;
            const uint64_t n = static_cast<uint64_t>(lengthFeature->intValue);
            const uint64_t take = std::min<uint64_t>(n, m_file.content.size() - offset);
            buffer->rawValue.assign(m_file.content.begin() + static_cast<long>(offset),
                                    m_file.content.begin() + static_cast<long>(offset + take));
            result->intValue = static_cast<int64_t>(take);
        }
        return KstErrorSuccess;
    }
    case OpDelete: {
        if (!entry) return KstErrorInvalidValue;
        if (!entry->canWrite) return KstErrorInvalidAccess;
        const std::string name = fileKey(*entry);
        if (m_file.open && m_file.entry == static_cast<int>(find("FileSelector")->currentEntry) && m_file.name == name)
            return KstErrorInvalidCall;
        if (!storage.exists(entry->entry, name)) return KstErrorNotFound;
        return storage.remove(entry->entry, name) ? KstErrorSuccess : KstErrorOther;
    }
    default: return KstErrorInvalidValue;
    }
}

// ------------------------------------------------------------ memory

uint32_t SimCamera::toCamera(uint32_t value) const {
    // Bytes as the camera holds them, read back as a host (little-endian) word.
    return model && model->bigEndian ? __builtin_bswap32(value) : value;
}

uint32_t SimCamera::fromCamera(uint32_t value) const { return toCamera(value); }

bool SimCamera::inDefectBlock(uint64_t address) const {
    if (!model || model->defectStorage != "register") return false;
    if (address >= kDefectControl && address < kDefectControlEnd) return true;
    return address >= kDefectEntries && address < kDefectEntries + 4ull * model->defectMaxEntries;
}

void SimCamera::seedFactoryDefects() {
    int64_t width = 1024;
    int64_t height = 1024;
    if (SimFeature* w = find("WidthMax")) width = w->intValue;
    else if (SimFeature* w2 = find("Width")) width = w2->intValue;
    if (SimFeature* h = find("HeightMax")) height = h->intValue;
    else if (SimFeature* h2 = find("Height")) height = h2->intValue;
    if (width <= 0) width = 1024;
    if (height <= 0) height = 1024;
    auto& factory = m_defectMaps[0];
    const size_t n = std::min<size_t>(12, factory.size());
    for (size_t k = 0; k < n; ++k) {
        const uint32_t x = static_cast<uint32_t>((37 * k * k + 11 * k + 5) % static_cast<uint64_t>(width));
        const uint32_t y = static_cast<uint32_t>((53 * k + 7) % static_cast<uint64_t>(height));
        factory[k] = x | (y << 16);
    }
}

void SimCamera::loadState() {
    m_memory.clear();
    for (const auto& block : model->memory) m_memory.push_back({block.address, block.writable, block.initial});
    std::vector<uint8_t> blob;
    if (storage.readBlob("memory.bin", blob)) {
        size_t pos = 0;
        while (pos < blob.size()) {
            const uint64_t lo = getU32(blob, pos);
            const uint64_t hi = getU32(blob, pos);
            const uint32_t size = getU32(blob, pos);
            if (pos > blob.size() || pos + size > blob.size()) break;
            const uint64_t address = lo | (hi << 32);
            for (auto& block : m_memory)
                if (block.address == address && block.bytes.size() == size && block.writable)
                    std::memcpy(block.bytes.data(), blob.data() + pos, size);
            pos += size;
        }
    }
    m_defectMaps.clear();
    m_defectControl = 0;
    if (model->defectStorage == "register") {
        const size_t maps = std::max<size_t>(1, model->defectMaps.size());
        m_defectMaps.assign(maps, std::vector<uint32_t>(model->defectMaxEntries, kEmptyWord));
        seedFactoryDefects();
        if (storage.readBlob("defectmaps.bin", blob)) {
            size_t pos = 0;
            const uint32_t control = getU32(blob, pos);
            const uint32_t count = getU32(blob, pos);
            const uint32_t max = getU32(blob, pos);
            if (pos <= blob.size() && count == maps && max == model->defectMaxEntries &&
                blob.size() == 12 + 4ull * count * max) {
                m_defectControl = control;
                for (auto& map : m_defectMaps)
                    for (auto& word : map) word = getU32(blob, pos);
            }
        }
    }
    m_stateLoaded = true;
    m_stateDirty = false;
}

void SimCamera::flushState() {
    if (!m_stateLoaded || !m_stateDirty) return;
    std::vector<uint8_t> blob;
    for (const auto& block : m_memory) {
        if (!block.writable) continue;
        putU32(blob, static_cast<uint32_t>(block.address));
        putU32(blob, static_cast<uint32_t>(block.address >> 32));
        putU32(blob, static_cast<uint32_t>(block.bytes.size()));
        blob.insert(blob.end(), block.bytes.begin(), block.bytes.end());
    }
    storage.writeBlob("memory.bin", blob);
    if (!m_defectMaps.empty()) {
        blob.clear();
        putU32(blob, m_defectControl);
        putU32(blob, static_cast<uint32_t>(m_defectMaps.size()));
        putU32(blob, model->defectMaxEntries);
        for (const auto& map : m_defectMaps)
            for (uint32_t word : map) putU32(blob, word);
        storage.writeBlob("defectmaps.bin", blob);
    }
    m_stateDirty = false;
}

KstErrorType SimCamera::defectWord(uint64_t address, uint32_t* read, const uint32_t* write) {
    SimFeature* select = find("DefectPixelCorrection_MapSelect");
    const size_t selected = select ? static_cast<size_t>(select->entries[select->currentEntry].value) : 0;
    if (address >= kDefectEntries) {
        const size_t i = static_cast<size_t>((address - kDefectEntries) / 4);
        if (selected >= m_defectMaps.size()) return KstErrorInvalidValue;
        if (read) *read = m_defectMaps[selected][i];
        if (write) {
            if (selected == 0) return KstErrorInvalidAccess;  // the factory map is protected
            m_defectMaps[selected][i] = *write;
            m_stateDirty = true;
        }
        return KstErrorSuccess;
    }
    switch (address) {
    case kDefectControl:
        if (read) *read = m_defectControl;
        if (write) {
            m_defectControl = *write;
            m_stateDirty = true;
        }
        return KstErrorSuccess;
    case kDefectSelected:
        if (write) return KstErrorInvalidAccess;
        *read = static_cast<uint32_t>(selected);
        return KstErrorSuccess;
    case kDefectClear:
        if (read) return KstErrorInvalidAccess;
        if (*write == 0) return KstErrorInvalidAccess;
        if (*write >= m_defectMaps.size()) return KstErrorInvalidValue;
        std::fill(m_defectMaps[*write].begin(), m_defectMaps[*write].end(), kEmptyWord);
        m_stateDirty = true;
        return KstErrorSuccess;
    case kDefectCount: {
        if (write) return KstErrorInvalidAccess;
        if (selected >= m_defectMaps.size()) return KstErrorInvalidValue;
        const auto& map = m_defectMaps[selected];
        uint32_t count = 0;
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i] != kEmptyWord) count = static_cast<uint32_t>(i + 1);
        *read = count;
        return KstErrorSuccess;
    }
    case kDefectMax:
        if (write) return KstErrorInvalidAccess;
        *read = model->defectMaxEntries;
        return KstErrorSuccess;
    default:
        if (write) return KstErrorInvalidAccess;
        *read = 0;
        return KstErrorSuccess;
    }
}

KstErrorType SimCamera::readMemory(uint64_t address, uint8_t* out, uint32_t size, uint32_t& moved) {
    if (!m_stateLoaded) loadState();
    moved = 0;
    while (moved < size) {
        const uint64_t a = address + moved;
        const auto override = engine->registerOverrides.find({id, a});
        if (override != engine->registerOverrides.end() && size - moved >= 4) {
            const uint32_t bytes = toCamera(override->second);
            std::memcpy(out + moved, &bytes, 4);
            moved += 4;
            continue;
        }
        if (inDefectBlock(a)) {
            if (a % 4 || size - moved < 4) return KstErrorBadParameter;
            uint32_t value = 0;
            const KstErrorType err = defectWord(a, &value, nullptr);
            if (err) return err;
            const uint32_t bytes = toCamera(value);
            std::memcpy(out + moved, &bytes, 4);
            moved += 4;
            continue;
        }
        bool found = false;
        for (const auto& block : m_memory) {
            if (a >= block.address && a < block.address + block.bytes.size()) {
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size - moved, block.address + block.bytes.size() - a));
                std::memcpy(out + moved, block.bytes.data() + (a - block.address), n);
                moved += n;
                found = true;
                break;
            }
        }
        if (!found) return KstErrorInvalidAccess;
    }
    return KstErrorSuccess;
}

KstErrorType SimCamera::writeMemory(uint64_t address, const uint8_t* in, uint32_t size, uint32_t& moved) {
    if (!m_stateLoaded) loadState();
    moved = 0;
    while (moved < size) {
        const uint64_t a = address + moved;
        if (inDefectBlock(a)) {
            if (a % 4 || size - moved < 4) return KstErrorBadParameter;
            uint32_t bytes = 0;
            std::memcpy(&bytes, in + moved, 4);
            const uint32_t value = fromCamera(bytes);
            const KstErrorType err = defectWord(a, nullptr, &value);
            if (err) return err;
            moved += 4;
            continue;
        }
        bool found = false;
        for (auto& block : m_memory) {
            if (a >= block.address && a < block.address + block.bytes.size()) {
                if (!block.writable) return KstErrorInvalidAccess;
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size - moved, block.address + block.bytes.size() - a));
                std::memcpy(block.bytes.data() + (a - block.address), in + moved, n);
                moved += n;
                m_stateDirty = true;
                found = true;
                break;
            }
        }
        if (!found) return KstErrorInvalidAccess;
    }
    return KstErrorSuccess;
}

KstErrorType SimCamera::readRegisterWord(uint64_t address, uint32_t& value) {
    if (!isOpen()) loadState();
    uint8_t bytes[4];
    uint32_t moved = 0;
    const KstErrorType err = readMemory(address, bytes, 4, moved);
    if (err) return err;
    uint32_t raw = 0;
    std::memcpy(&raw, bytes, 4);
    value = fromCamera(raw);
    return KstErrorSuccess;
}

bool SimCamera::defectMapWords(uint32_t index, std::vector<uint32_t>& words) {
    if (!isOpen() || !m_stateLoaded) loadState();
    if (index >= m_defectMaps.size()) return false;
    words.clear();
    for (uint32_t w : m_defectMaps[index])
        if (w != kEmptyWord) words.push_back(w);
    return true;
}

bool SimCamera::setMemoryBytes(uint64_t address, const std::vector<uint8_t>& bytes) {
    if (!isOpen()) loadState();
    for (size_t done = 0; done < bytes.size();) {
        const uint64_t a = address + done;
        auto block = std::find_if(m_memory.begin(), m_memory.end(), [a](const MemoryBlock& b) {
            return a >= b.address && a < b.address + b.bytes.size();
        });
        // Read-only registers keep their described value; InjectRegisterValue changes what they read.
        if (block == m_memory.end() || !block->writable) return false;
        const size_t n = static_cast<size_t>(
            std::min<uint64_t>(bytes.size() - done, block->address + block->bytes.size() - a));
        std::memcpy(block->bytes.data() + (a - block->address), bytes.data() + done, n);
        done += n;
    }
    m_stateDirty = true;
    if (!isOpen()) flushState();
    return true;
}

bool SimCamera::setDefectMapWords(uint32_t index, const std::vector<uint32_t>& words) {
    if (!isOpen()) loadState();
    if (index >= m_defectMaps.size() || words.size() > m_defectMaps[index].size()) return false;
    auto& map = m_defectMaps[index];
    std::fill(std::copy(words.begin(), words.end(), map.begin()), map.end(), kEmptyWord);
    m_stateDirty = true;
    if (!isOpen()) flushState();
    return true;
}

bool SimCamera::memoryBytes(uint64_t address, uint32_t size, std::vector<uint8_t>& out) {
    if (!isOpen()) loadState();
    out.assign(size, 0);
    uint32_t moved = 0;
    return readMemory(address, out.data(), size, moved) == KstErrorSuccess;
}

}  // namespace kstsim
