// The camera's memory as the flat interface and the control interface see it: injected register
// values first, then the defect map register block, then the plain memory blocks.
#include "Engine.h"

#include <defectmapregisters.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kstsim {

// Converts a 32-bit word between host order and the camera's byte order, using the model's
// big-endian flag. With no model it passes false. The code here uses it in both directions: value
// to bytes and bytes to value.
uint32_t SimCamera::cameraOrder(uint32_t value) const {
    return Rovik::DefectMapRegisters::cameraOrder(value, model && model->bigEndian);
}

// The map index is the value of the selector enum's current entry, not the entry's position in the
// list. When the camera has no selector feature, map 0 is used.
size_t SimCamera::selectedDefectMap() const {
    SimFeature* select = find("DefectPixelCorrection_MapSelect");
    return select ? static_cast<size_t>(select->entries[select->currentEntry].value) : 0;
}

// Fills the range one piece at a time, and each address is checked in a fixed order. An injected
// override comes first, then the defect map register block, then the plain memory blocks. On
// error, `moved` counts the bytes already filled. For example, an 8-byte read whose first word is
// overridden takes 4 bytes from the override and the rest from memory.
KstErrorType SimCamera::readMemory(uint64_t address, uint8_t* out, uint32_t size, uint32_t& moved) {
    if (!m_stateLoaded) loadState();
    moved = 0;
    while (moved < size) {
        const uint64_t a = address + moved;
        const auto override = engine->registerOverrides.find({id, a});
        // Overrides are looked up by camera id and exact address, and only whole words are served
        // from them. If fewer than 4 bytes remain, the read falls through to the defect maps or
        // memory.
        if (override != engine->registerOverrides.end() && size - moved >= 4) {
            const uint32_t bytes = cameraOrder(override->second);
            std::memcpy(out + moved, &bytes, 4);
            moved += 4;
            continue;
        }
        if (m_defectMaps.contains(a)) {
            // Defect map registers are word-only. A 2-byte read, or a read starting at an address
            // 2 bytes into a word, is rejected.
            if (a % 4 || size - moved < 4) return KstErrorBadParameter;
            uint32_t value = 0;
            bool changed = false;
            const KstErrorType err = m_defectMaps.access(a, selectedDefectMap(), &value, nullptr, changed);
            if (err) return err;
            const uint32_t bytes = cameraOrder(value);
            std::memcpy(out + moved, &bytes, 4);
            moved += 4;
            continue;
        }
        // One call returns at most the bytes left in one block, so the loop carries on into the
        // next block. A return of 0 means no block holds this address.
        const uint32_t n = m_memory.read(a, out + moved, size - moved);
        if (n == 0) return KstErrorInvalidAccess;
        moved += n;
    }
    return KstErrorSuccess;
}

// Overrides take no part in writes, so an overridden register keeps reading its injected value
// after a write to it.
KstErrorType SimCamera::writeMemory(uint64_t address, const uint8_t* in, uint32_t size, uint32_t& moved) {
    if (!m_stateLoaded) loadState();
    moved = 0;
    while (moved < size) {
        const uint64_t a = address + moved;
        if (m_defectMaps.contains(a)) {
            if (a % 4 || size - moved < 4) return KstErrorBadParameter;
            // Two or more consecutive entry words go through writeBlock, which unpacks them in the
            // revision's upload format. A single word is stored as a raw entry word. For example,
            // 16 bytes at the first entry give a run of 4 and a block upload, while 4 bytes take
            // the single-word path below.
            const size_t run = m_defectMaps.entryRun(a, (size - moved) / 4);
            if (run > 1) {
                std::vector<uint32_t> block(run);
                for (size_t k = 0; k < run; ++k) {
                    uint32_t bytes = 0;
                    std::memcpy(&bytes, in + moved + 4 * k, 4);
                    block[k] = cameraOrder(bytes);
                }
                bool changed = false;
                const KstErrorType err = m_defectMaps.writeBlock(a, selectedDefectMap(), block, changed);
                // The dirty flag is set before the error check, so any change that was reported is
                // still flushed.
                if (changed) m_stateDirty = true;
                if (err) return err;
                moved += static_cast<uint32_t>(4 * run);
                continue;
            }
            uint32_t bytes = 0;
            std::memcpy(&bytes, in + moved, 4);
            const uint32_t value = cameraOrder(bytes);
            bool changed = false;
            const KstErrorType err = m_defectMaps.access(a, selectedDefectMap(), nullptr, &value, changed);
            if (changed) m_stateDirty = true;
            if (err) return err;
            moved += 4;
            continue;
        }
        // A read-only block also returns 0, so writing it gives InvalidAccess. Any accepted byte
        // makes the state dirty.
        const uint32_t n = m_memory.write(a, in + moved, size - moved);
        if (n == 0) return KstErrorInvalidAccess;
        moved += n;
        m_stateDirty = true;
    }
    return KstErrorSuccess;
}

// Reads 4 bytes through readMemory, so overrides and defect registers apply. The bytes are then
// turned into a host value. On a closed camera the state is reloaded from storage first.
KstErrorType SimCamera::readRegisterWord(uint64_t address, uint32_t& value) {
    if (!isOpen()) loadState();
    uint8_t bytes[4];
    uint32_t moved = 0;
    const KstErrorType err = readMemory(address, bytes, 4, moved);
    if (err) return err;
    uint32_t raw = 0;
    std::memcpy(&raw, bytes, 4);
    value = cameraOrder(raw);
    return KstErrorSuccess;
}

// Reloads when the camera is closed or nothing has been loaded yet, so a closed camera reports
// what is stored.
bool SimCamera::defectMapWords(uint32_t index, std::vector<uint32_t>& words) {
    if (!isOpen() || !m_stateLoaded) loadState();
    return m_defectMaps.words(index, words);
}

// Writes straight to the memory blocks, skipping the override and defect map checks. The loop
// spans blocks, with each call capped at UINT32_MAX bytes. On a closed camera, the state is loaded
// before the write and flushed after it, so the change is stored at once.
bool SimCamera::setMemoryBytes(uint64_t address, const std::vector<uint8_t>& bytes) {
    if (!isOpen()) loadState();
    for (size_t done = 0; done < bytes.size();) {
        // Read-only registers keep their described value; InjectRegisterValue changes what they read.
        const uint32_t n = m_memory.write(address + done, bytes.data() + done,
                                          static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, UINT32_MAX)));
        if (n == 0) return false;
        done += n;
    }
    m_stateDirty = true;
    if (!isOpen()) flushState();
    return true;
}

// Uses the same load-and-flush pattern as setMemoryBytes. setWords can replace the factory map,
// which register writes cannot.
bool SimCamera::setDefectMapWords(uint32_t index, const std::vector<uint32_t>& words) {
    if (!isOpen()) loadState();
    if (!m_defectMaps.setWords(index, words)) return false;
    m_stateDirty = true;
    if (!isOpen()) flushState();
    return true;
}

// `out` is resized to `size` and zero-filled first. On failure, bytes read before the error stay
// in it.
bool SimCamera::memoryBytes(uint64_t address, uint32_t size, std::vector<uint8_t>& out) {
    if (!isOpen()) loadState();
    out.assign(size, 0);
    uint32_t moved = 0;
    return readMemory(address, out.data(), size, moved) == KstErrorSuccess;
}

}  // namespace kstsim
