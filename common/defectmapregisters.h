#pragma once
// The register block through which a camera in register mode keeps its defect maps: the
// addresses, the entry words and their byte order. The simulated camera answers on it and the
// defect pixel assistant speaks it, so both read the layout from here.
#include <cstdint>

namespace Rovik {
namespace DefectMapRegisters {

// Read and write; bit 0 switches the correction on.
inline constexpr uint32_t kControl = 0x10004000;
inline constexpr uint32_t kControlEnable = 0x1;
// Read: index of the selected map.
inline constexpr uint32_t kSelectedMap = 0x10004014;
// Write: the index written empties that map.
inline constexpr uint32_t kClearMap = 0x10004018;
// Read: number of entries of the selected map.
inline constexpr uint32_t kEntryCount = 0x1000401C;
// Read: maximum number of entries of a map.
inline constexpr uint32_t kMaxEntries = 0x10004020;
// Read and write: the entries of the selected map, one word each.
inline constexpr uint32_t kEntries = 0x10025000;
inline constexpr uint32_t kEntrySize = 4;

// Map 0 holds the factory defects and is never written.
inline constexpr uint32_t kFactoryMap = 0;
// An entry word read back as this is no entry.
inline constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// The block upload of this revision carries the defect type in its words.
inline constexpr int kTypedRevision = 4;

inline constexpr uint32_t entryAddress(uint32_t index) { return kEntries + kEntrySize * index; }

// Entry words as read and written one at a time, every revision: x in bits 0 to 15, y in 16 to 31.
inline constexpr uint32_t entryWord(uint32_t x, uint32_t y) { return x + (y << 16); }
inline constexpr uint32_t entryX(uint32_t word) { return word & 0xFFFFu; }
inline constexpr uint32_t entryY(uint32_t word) { return word >> 16; }

// Whether the block upload carries an entry of this type: the typed revision takes the
// classified entries (type above 99), the others the plain ones (type below 4). Types are
// unsigned: one of 2^31 or more is no plain entry.
inline constexpr bool blockTakes(int revision, uint32_t type) {
    return revision == kTypedRevision ? type > 99 : type < 4;
}

// An entry word of the block upload. The typed revision puts x in bits 0 to 13, y in 14 to 27 and
// type - 100 in 28 to 31; the values are not masked. The others: x in bits 0 to 15, y above.
inline constexpr uint32_t blockWord(int revision, uint32_t x, uint32_t y, uint32_t type) {
    if (revision == kTypedRevision) return x | (y << 14) | ((type - 100) << 28);
    return x | (y << 16);
}

// One entry of a block upload as the camera unpacks its word; the plain revisions carry no type.
struct BlockEntry {
    uint32_t x;
    uint32_t y;
    uint32_t type;
};
inline constexpr BlockEntry blockEntry(int revision, uint32_t word) {
    if (revision == kTypedRevision) return {word & 0x3FFFu, (word >> 14) & 0x3FFFu, (word >> 28) + 100};
    return {entryX(word), entryY(word), 0};
}

inline constexpr uint32_t swapBytes(uint32_t word) {
    return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
}

// A word as a camera of this byte order holds it in memory, read as a little-endian host word;
// the same call turns it back.
inline constexpr uint32_t cameraOrder(uint32_t word, bool bigEndian) { return bigEndian ? swapBytes(word) : word; }

}  // namespace DefectMapRegisters
}  // namespace Rovik
