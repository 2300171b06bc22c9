#pragma once
// The defect map register block of a camera in register mode: the control word and the maps,
// map 0 holding the factory defects. A map keeps its entries as the entry words read them
// (x in the low, y in the high 16 bits); the defect types of a block upload are not kept.
#include <KstC/KstC.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kstsim {

class SimDefectMaps {
public:
    // No block: the camera keeps no maps in registers.
    void clear();
    // `maps` empty maps of `maxEntries` words, the factory map seeded for a sensor of this size;
    // block uploads are packed as this map revision packs them.
    void reset(size_t maps, uint32_t maxEntries, int64_t width, int64_t height, int revision);
    bool contains(uint64_t address) const;
    // Reads or writes the word at `address`; `selected` is the map the camera's selector names.
    // `changed` is set when stored state changed.
    KstErrorType access(uint64_t address, size_t selected, uint32_t* read, const uint32_t* write, bool& changed);
    // How many of `count` words written from `address` on are entry words of the map (0 outside
    // the entries).
    size_t entryRun(uint64_t address, size_t count) const;
    // Entry words written at once are a block upload: each word is unpacked as the revision packs
    // it (x, y and type in the typed revision) and its position kept. One word alone is an entry
    // word; a block of one entry cannot be told from it.
    KstErrorType writeBlock(uint64_t address, size_t selected, const std::vector<uint32_t>& words, bool& changed);
    // The entries in use of map `index`.
    bool words(uint32_t index, std::vector<uint32_t>& out) const;
    // Replaces map `index` with these entries, past the factory map's protection.
    bool setWords(uint32_t index, const std::vector<uint32_t>& words);
    bool empty() const { return m_maps.empty(); }
    // The stored form; a blob that does not fit this camera's maps is ignored.
    void save(std::vector<uint8_t>& blob) const;
    void load(const std::vector<uint8_t>& blob);

private:
    uint32_t m_control = 0;
    uint32_t m_maxEntries = 0;
    int m_revision = -1;
    std::vector<std::vector<uint32_t>> m_maps;
};

}  // namespace kstsim
