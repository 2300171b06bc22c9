#pragma once
// The defect map register block of a camera in register mode: the control word and the maps,
// map 0 holding the factory defects.
#include <KstC/KstC.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kstsim {

class SimDefectMaps {
public:
    // No block: the camera keeps no maps in registers.
    void clear();
    // `maps` empty maps of `maxEntries` words, the factory map seeded for a sensor of this size.
    void reset(size_t maps, uint32_t maxEntries, int64_t width, int64_t height);
    bool contains(uint64_t address) const;
    // Reads or writes the word at `address`; `selected` is the map the camera's selector names.
    // `changed` is set when stored state changed.
    KstErrorType access(uint64_t address, size_t selected, uint32_t* read, const uint32_t* write, bool& changed);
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
    std::vector<std::vector<uint32_t>> m_maps;
};

}  // namespace kstsim
