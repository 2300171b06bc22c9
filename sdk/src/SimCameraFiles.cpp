// The camera's file access: the selected entry, its dynamic values and the file operations.
#include "Engine.h"
#include "Firmware.h"
#include "SimFileAccess.h"

#include <algorithm>
#include <cstring>

namespace kstsim {

namespace {

bool opensIn(const FileEntryDef& entry, int mode) {
    // Any other mode value opens nothing.
    return (mode == ModeRead && entry.opensRead) || (mode == ModeWrite && entry.opensWrite) ||
           (mode == ModeReadWrite && entry.opensReadWrite);
}

}  // namespace

const FileEntryDef* SimCamera::selectedEntry() const {
    SimFeature* selector = find("FileSelector");
    // Gives null when there is no selector, no model, or a selection beyond the model's file list.
    if (!selector || !model || selector->currentEntry >= model->files.size()) return nullptr;
    return &model->files[selector->currentEntry];
}

std::string SimCamera::fileKey(const FileEntryDef& entry) const {
    // Single-file entries use an empty name. Listed entries use the current Filename text, which
    // may also be empty.
    if (!entry.list) return std::string();
    SimFeature* name = find("Filename");
    return name ? name->stringValue : std::string();
}

KstErrorType SimCamera::refresh(SimFeature& f) {
    // A camera without file access leaves every value unchanged.
    if (!model || !model->fileAccess) return KstErrorSuccess;
    const FileEntryDef* entry = selectedEntry();
    if (f.name == "FileSize") {
        const int64_t size = entry ? storage.size(entry->entry, fileKey(*entry)) : -1;
        // A missing file, which storage reports as a negative size, shows as 0.
        f.intValue = size < 0 ? 0 : size;
    } else if (f.name == "FilesystemFreeSize") {
        const uint64_t used = storage.usedBytes();
        // Usage at or above capacity reads 0 instead of wrapping: capacity 1000 with 1200 used
        // gives 0.
        f.intValue = used >= model->storageCapacity ? 0 : static_cast<int64_t>(model->storageCapacity - used);
    } else if (f.name == "FilenameCount") {
        // A non-negative reportedCount overrides the real count. Listed entries count stored
        // names, and single files count 1 or 0.
        if (!entry) f.intValue = 0;
        else if (entry->reportedCount >= 0) f.intValue = entry->reportedCount;
        else if (entry->list) f.intValue = static_cast<int64_t>(storage.names(entry->entry).size());
        else f.intValue = storage.exists(entry->entry, std::string()) ? 1 : 0;
    } else if (f.name == "FileChunkId") {
        // Reading FileChunkId fails when the selected entry has no chunk id.
        if (!entry || !entry->hasChunkId) return KstErrorInvalidAccess;
        f.intValue = entry->chunkId;
    }
    return KstErrorSuccess;
}

KstErrorType SimCamera::onSet(SimFeature& f) {
    if (f.name == "FileOpenMode") {
        const FileEntryDef* entry = selectedEntry();
        if (!entry) return KstErrorInvalidValue;
        // The mode is checked against the entry selected now. OpOpen checks again because the
        // selector can change afterwards.
        return opensIn(*entry, static_cast<int>(f.entries[f.currentEntry].value)) ? KstErrorSuccess
                                                                                   : KstErrorInvalidValue;
    }
    if (f.name == "FilenameIndex") {
        const FileEntryDef* entry = selectedEntry();
        if (!entry) return KstErrorInvalidValue;
        std::vector<std::string> names;
        if (entry->list) names = storage.names(entry->entry);
        else if (storage.exists(entry->entry, std::string())) names.push_back(entry->entry);
        // For a single file, index 0 names the entry itself only when it exists. Any index past
        // the names is refused before Filename changes.
        if (f.intValue >= static_cast<int64_t>(names.size())) return KstErrorInvalidValue;
        if (SimFeature* name = find("Filename")) name->stringValue = names[static_cast<size_t>(f.intValue)];
        return KstErrorSuccess;
    }
    return KstErrorSuccess;
}

KstErrorType SimCamera::executeFileOperation() {
    SimFeature* op = find("FileOperationSelector");
    SimFeature* result = find("FileOperationResult");
    // Only a camera described with file access runs file operations.
    if (!model || !model->fileAccess || !op || !result || op->currentEntry >= op->entries.size())
        return KstErrorInvalidCall;
    const int operation = static_cast<int>(op->entries[op->currentEntry].value);
    // Zeroed first, so a failing operation reports 0 bytes.
    result->intValue = 0;
    const FileEntryDef* entry = selectedEntry();
    int code = 0;
    int argument = 0;
    switch (operation) {
    case OpOpen: {
        // Only one file can be open at a time.
        if (m_file.open) return KstErrorInvalidCall;
        if (!entry) return KstErrorInvalidValue;
        SimFeature* modeFeature = find("FileOpenMode");
        const int mode = static_cast<int>(modeFeature->entries[modeFeature->currentEntry].value);
        // The mode may have been chosen while another entry was selected.
        if (!opensIn(*entry, mode)) return KstErrorInvalidAccess;
        const std::string name = fileKey(*entry);
        // A listed entry cannot be opened without a name.
        if (entry->list && name.empty()) return KstErrorInvalidValue;
        OpenFile file;
        file.entry = static_cast<int>(find("FileSelector")->currentEntry);
        file.name = name;
        file.mode = mode;
        // Read needs an existing file. Write starts empty, and ReadWrite preloads the stored bytes
        // when there are any.
        if (mode == ModeRead && !storage.exists(entry->entry, name)) return KstErrorNotFound;
        if (mode == ModeRead && !storage.open(entry->entry, name, file.stored)) return KstErrorOther;
        if (mode == ModeReadWrite && storage.exists(entry->entry, name)) {
            std::vector<uint8_t> bytes;
            if (!storage.read(entry->entry, name, bytes)) return KstErrorOther;
            file.content.assign(bytes);
        }
        // Nothing reaches storage until Close.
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
        // Files opened for reading close without writing. A failed write closes the file anyway
        // and reports KstErrorResources.
        if (m_file.mode != ModeRead && !storage.write(opened.entry, m_file.name, m_file.content.data(), m_file.content.size()))
            err = KstErrorResources;
        m_file = OpenFile();
        return err;
    }
    case OpRead:
    case OpWrite: {
        if (!m_file.open) return KstErrorInvalidCall;
        if (operation == OpRead && m_file.mode == ModeWrite) return KstErrorInvalidAccess;
        if (operation == OpWrite && m_file.mode == ModeRead) return KstErrorInvalidAccess;
        // The count goes up before the fault check, so a Chunk fault can target the nth read or
        // write of this open file.
        ++m_file.operations;
        if (engine->featureFault(id, "FileOperationExecute", KstSim::FeatureFault::Chunk, &code, &argument,
                                 m_file.operations))
            return code;
        SimFeature* offsetFeature = find("FileAccessOffset");
        SimFeature* lengthFeature = find("FileAccessLength");
        SimFeature* buffer = find("FileAccessBuffer");
        const uint64_t offset = static_cast<uint64_t>(offsetFeature->intValue);
        if (operation == OpWrite) {
            // With a read-only length the whole buffer is written. A writable length larger than
            // the buffer is refused.
            const uint64_t n = lengthFeature->writable ? static_cast<uint64_t>(lengthFeature->intValue) : buffer->rawValue.size();
            if (n > buffer->rawValue.size()) return KstErrorInvalidValue;
            const uint64_t end = offset + n;
            const FileEntryDef& opened = model->files[static_cast<size_t>(m_file.entry)];
            // Space is checked only when a write grows the file, so overwriting inside the content
            // never fails for lack of space.
            if (end > m_file.content.size()) {
                // Walking the storage folders for every chunk would make a large file cost the
                // square of its chunks.
                if (!m_file.othersCounted || m_file.othersAt != storage.changes()) {
                    const int64_t committed = storage.size(opened.entry, m_file.name);
                    // others is everything used except this file's committed size, and it is
                    // recounted only when storage.changes() moves. For example, others 600 plus
                    // end 500 against capacity 1000 gives 1100, so the write fails with
                    // KstErrorResources.
                    m_file.others = storage.usedBytes() - (committed > 0 ? static_cast<uint64_t>(committed) : 0);
                    m_file.othersAt = storage.changes();
                    m_file.othersCounted = true;
                }
                if (m_file.others + end > model->storageCapacity) return KstErrorResources;
            }
            m_file.content.write(offset, buffer->rawValue.data(), n);
            result->intValue = static_cast<int64_t>(n);
            // A camera being flashed leaves the bus and comes back; the open file survives it.
            if (m_file.operations <= opened.busDrops) {
                log("Bus drop");
                engine->queueCameraEvent(this, KstUpdateTriggerPluggedOut);
                engine->queueCameraEvent(this, KstUpdateTriggerPluggedIn);
            }
        } else {
            const uint64_t n = static_cast<uint64_t>(lengthFeature->intValue);
            if (m_file.mode == ModeRead) {
                // An offset equal to the size is allowed. Only an offset beyond the end is
                // refused.
                if (offset > m_file.stored.size()) return KstErrorInvalidValue;
                if (!m_file.stored.read(offset, n, buffer->rawValue)) return KstErrorOther;
            } else {
                const GrowingBytes& content = m_file.content;
                if (offset > content.size()) return KstErrorInvalidValue;
                // Reading is clamped to what exists: size 100, offset 90 and length 64 give 10
                // bytes.
                const uint64_t take = std::min<uint64_t>(n, content.size() - offset);
                buffer->rawValue.assign(content.data() + offset, content.data() + offset + take);
            }
            // The result is the number of bytes actually placed in the buffer.
            result->intValue = static_cast<int64_t>(buffer->rawValue.size());
        }
        return KstErrorSuccess;
    }
    case OpDelete: {
        if (!entry) return KstErrorInvalidValue;
        // Deleting needs a writable entry, and the file that is currently open cannot be deleted.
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

void SimCamera::showFirmwareVersion(const std::string& version) {
    if (SimFeature* f = find("DeviceFirmwareVersion")) f->stringValue = version;
    // The manufacturer text is rebuilt from the model's original text, not from the value
    // currently shown.
    if (SimFeature* f = find("DeviceManufacturerInfo"))
        f->stringValue = WithFirmwareVersion(model->manufacturerInfo, model->firmware, version);
}

// Each single-file firmware entry with a readable version header has that version saved as the
// "firmware" blob, which build reads back, and shown at once. Entries without a header leave the
// version as it is and only log it.
void SimCamera::takeFirmware() {
    if (!model) return;
    for (const FileEntryDef& entry : model->files) {
        std::vector<uint8_t> bytes;
        if (!entry.firmware || !storage.exists(entry.entry, std::string()) || !storage.read(entry.entry, std::string(), bytes))
            continue;
        std::string version;
        if (!FirmwareVersionOf(bytes, version)) {
            const SimFeature* current = find("DeviceFirmwareVersion");
            log("Firmware without version header: version stays " + (current ? current->stringValue : model->firmware));
            continue;
        }
        storage.writeBlob("firmware", std::vector<uint8_t>(version.begin(), version.end()));
        showFirmwareVersion(version);
        log("Firmware " + version);
    }
}

}  // namespace kstsim
