/*
 * Models the defect map register window: a control register range from kControl up to kControlEnd,
 * then one entry word per slot for `m_maxEntries` slots. access serves single words, and
 * writeBlock decodes multi-word uploads using the map revision. Both act on the map the caller
 * names as selected. reset seeds map kFactoryMap with synthetic defects; register writes refuse to
 * change that map, but setWords replaces it. save and load store three header words followed by
 * every slot of every map.
 */
#include "SimDefectMaps.h"

#include "Blob.h"

#include <defectmapregisters.h>

#include <algorithm>

namespace kstsim {

namespace {

namespace Reg = Rovik::DefectMapRegisters;

// The control registers answer up to here; unnamed ones read 0.
constexpr uint64_t kControlEnd = 0x10004100;

}  // namespace

void SimDefectMaps::clear() {
    m_control = 0;
    m_maxEntries = 0;
    m_maps.clear();
}

// Width or height of zero or less fall back to 1024. Up to 12 factory defects are placed by fixed
// formulas, fewer if maxEntries is smaller. For a 1024x1024 sensor, k=0 gives (5,7) and k=1 gives
// (53,60). All other slots hold kNoEntry.
void SimDefectMaps::reset(size_t maps, uint32_t maxEntries, int64_t width, int64_t height, int revision) {
    m_control = 0;
    m_maxEntries = maxEntries;
    m_revision = revision;
    m_maps.assign(maps, std::vector<uint32_t>(maxEntries, Reg::kNoEntry));
    if (width <= 0) width = 1024;
    if (height <= 0) height = 1024;
    auto& factory = m_maps[Reg::kFactoryMap];
    const size_t n = std::min<size_t>(12, factory.size());
    for (size_t k = 0; k < n; ++k) {
        const uint32_t x = static_cast<uint32_t>((37 * k * k + 11 * k + 5) % static_cast<uint64_t>(width));
        const uint32_t y = static_cast<uint32_t>((53 * k + 7) % static_cast<uint64_t>(height));
        factory[k] = Reg::entryWord(x, y);
    }
}

// With no maps, no address belongs to the block. The entry range is kEntrySize bytes times
// maxEntries long.
bool SimDefectMaps::contains(uint64_t address) const {
    if (m_maps.empty()) return false;
    if (address >= Reg::kControl && address < kControlEnd) return true;
    return address >= Reg::kEntries && address < Reg::kEntries + uint64_t{Reg::kEntrySize} * m_maxEntries;
}

KstErrorType SimDefectMaps::access(uint64_t address, size_t selected, uint32_t* read, const uint32_t* write,
                                   bool& changed) {
    // Every address at or above kEntries is taken as an entry slot, so callers first bound it with
    // contains. The slot index is the offset divided by kEntrySize.
    if (address >= Reg::kEntries) {
        const size_t i = static_cast<size_t>((address - Reg::kEntries) / Reg::kEntrySize);
        if (selected >= m_maps.size()) return KstErrorInvalidValue;
        if (read) *read = m_maps[selected][i];
        if (write) {
            // The factory map can be read through the registers but not written.
            if (selected == Reg::kFactoryMap) return KstErrorInvalidAccess;
            m_maps[selected][i] = *write;
            changed = true;
        }
        return KstErrorSuccess;
    }
    switch (address) {
    case Reg::kControl:
        if (read) *read = m_control;
        if (write) {
            m_control = *write;
            changed = true;
        }
        return KstErrorSuccess;
    // Reports the selector's map index, and refuses writes.
    case Reg::kSelectedMap:
        if (write) return KstErrorInvalidAccess;
        *read = static_cast<uint32_t>(selected);
        return KstErrorSuccess;
    // Write-only: the written value names a map, which is reset to kNoEntry. The factory map is
    // refused, and an index past the last map gives InvalidValue.
    case Reg::kClearMap:
        if (read) return KstErrorInvalidAccess;
        if (*write == Reg::kFactoryMap) return KstErrorInvalidAccess;
        if (*write >= m_maps.size()) return KstErrorInvalidValue;
        std::fill(m_maps[*write].begin(), m_maps[*write].end(), Reg::kNoEntry);
        changed = true;
        return KstErrorSuccess;
    // The count is one past the last used slot, not the number of used slots. With slots 0 and 5
    // used, it reads 6.
    case Reg::kEntryCount: {
        if (write) return KstErrorInvalidAccess;
        if (selected >= m_maps.size()) return KstErrorInvalidValue;
        const auto& map = m_maps[selected];
        uint32_t count = 0;
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i] != Reg::kNoEntry) count = static_cast<uint32_t>(i + 1);
        *read = count;
        return KstErrorSuccess;
    }
    case Reg::kMaxEntries:
        if (write) return KstErrorInvalidAccess;
        *read = m_maxEntries;
        return KstErrorSuccess;
    // Unnamed control addresses below kControlEnd read 0 and refuse writes.
    default:
        if (write) return KstErrorInvalidAccess;
        *read = 0;
        return KstErrorSuccess;
    }
}

// Clamps the run to the slots left from this index. For example, with 100 slots, index 98 and
// count 5, the run is 2.
size_t SimDefectMaps::entryRun(uint64_t address, size_t count) const {
    if (address < Reg::kEntries || !contains(address)) return 0;
    const size_t index = static_cast<size_t>((address - Reg::kEntries) / Reg::kEntrySize);
    return std::min<size_t>(count, m_maxEntries - index);
}

// A block that would run past the last slot is refused whole. Each word is unpacked with
// blockEntry and stored again as an x/y entry word, so any type field in the upload is dropped.
KstErrorType SimDefectMaps::writeBlock(uint64_t address, size_t selected, const std::vector<uint32_t>& words,
                                       bool& changed) {
    if (selected >= m_maps.size()) return KstErrorInvalidValue;
    if (selected == Reg::kFactoryMap) return KstErrorInvalidAccess;
    if (entryRun(address, words.size()) != words.size()) return KstErrorInvalidAccess;
    const size_t first = static_cast<size_t>((address - Reg::kEntries) / Reg::kEntrySize);
    auto& map = m_maps[selected];
    for (size_t k = 0; k < words.size(); ++k) {
        const Reg::BlockEntry entry = Reg::blockEntry(m_revision, words[k]);
        map[first + k] = Reg::entryWord(entry.x, entry.y);
    }
    changed = true;
    return KstErrorSuccess;
}

// Skips kNoEntry slots: the order is kept and the gaps are closed.
bool SimDefectMaps::words(uint32_t index, std::vector<uint32_t>& out) const {
    if (index >= m_maps.size()) return false;
    out.clear();
    for (uint32_t w : m_maps[index])
        if (w != Reg::kNoEntry) out.push_back(w);
    return true;
}

// Copies the words to the front of the map and fills the rest with kNoEntry. More words than slots
// returns false and leaves the map unchanged.
bool SimDefectMaps::setWords(uint32_t index, const std::vector<uint32_t>& words) {
    if (index >= m_maps.size() || words.size() > m_maps[index].size()) return false;
    auto& map = m_maps[index];
    std::fill(std::copy(words.begin(), words.end(), map.begin()), map.end(), Reg::kNoEntry);
    return true;
}

void SimDefectMaps::save(std::vector<uint8_t>& blob) const {
    putU32(blob, m_control);
    putU32(blob, static_cast<uint32_t>(m_maps.size()));
    putU32(blob, m_maxEntries);
    for (const auto& map : m_maps)
        for (uint32_t word : map) putU32(blob, word);
}

// The blob is used only if its header matches this camera's map count and slot count and its
// length is exact. Otherwise the maps from reset stay as they are. For example, 2 maps of 64 slots
// need 12 + 512 = 524 bytes.
void SimDefectMaps::load(const std::vector<uint8_t>& blob) {
    size_t pos = 0;
    const uint32_t control = getU32(blob, pos);
    const uint32_t count = getU32(blob, pos);
    const uint32_t max = getU32(blob, pos);
    if (pos > blob.size() || count != m_maps.size() || max != m_maxEntries || blob.size() != 12 + 4ull * count * max)
        return;
    m_control = control;
    for (auto& map : m_maps)
        for (auto& word : map) word = getU32(blob, pos);
}

}  // namespace kstsim
