/*
 * Implements the flat byte memory as blocks at fixed addresses, copied from the model's
 * definitions. read and write each serve at most one block and return the bytes moved, so callers
 * loop across blocks. A return of 0 means the address is in no block, or for write, in a read-only
 * block. save and load persist only the writable blocks.
 */
#include "SimMemory.h"

#include "Blob.h"

#include <algorithm>
#include <cstring>

namespace kstsim {

void SimMemory::reset(const std::vector<MemoryBlockDef>& blocks) {
    m_blocks.clear();
    for (const auto& block : blocks) m_blocks.push_back({block.address, block.writable, block.initial});
}

// Linear search for the first block that holds the address. It returns the block count when none
// does, and the first block wins if blocks overlap.
size_t SimMemory::holding(uint64_t address) const {
    size_t i = 0;
    while (i < m_blocks.size() &&
           !(address >= m_blocks[i].address && address < m_blocks[i].address + m_blocks[i].bytes.size()))
        ++i;
    return i;
}

uint32_t SimMemory::read(uint64_t address, uint8_t* out, uint32_t size) const {
    const size_t i = holding(address);
    if (i == m_blocks.size()) return 0;
    const Block& block = m_blocks[i];
    // Limited to the bytes left in the block. For example, a block of 16 bytes at 0x100 read for
    // 32 bytes from 0x108 gives 8.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, block.address + block.bytes.size() - address));
    std::memcpy(out, block.bytes.data() + (address - block.address), n);
    return n;
}

uint32_t SimMemory::write(uint64_t address, const uint8_t* in, uint32_t size) {
    const size_t i = holding(address);
    if (i == m_blocks.size() || !m_blocks[i].writable) return 0;
    Block& block = m_blocks[i];
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size, block.address + block.bytes.size() - address));
    std::memcpy(block.bytes.data() + (address - block.address), in, n);
    return n;
}

// Each record is the address low word, the address high word, the size, then the bytes. Read-only
// blocks are left out because reset restores them.
void SimMemory::save(std::vector<uint8_t>& blob) const {
    for (const auto& block : m_blocks) {
        if (!block.writable) continue;
        putU32(blob, static_cast<uint32_t>(block.address));
        putU32(blob, static_cast<uint32_t>(block.address >> 32));
        putU32(blob, static_cast<uint32_t>(block.bytes.size()));
        blob.insert(blob.end(), block.bytes.begin(), block.bytes.end());
    }
}

// A record is copied only into a writable block with the same address and size. Other records are
// skipped, and a truncated record ends the load.
void SimMemory::load(const std::vector<uint8_t>& blob) {
    size_t pos = 0;
    while (pos < blob.size()) {
        const uint64_t lo = getU32(blob, pos);
        const uint64_t hi = getU32(blob, pos);
        const uint32_t size = getU32(blob, pos);
        if (pos > blob.size() || pos + size > blob.size()) break;
        const uint64_t address = lo | (hi << 32);
        for (auto& block : m_blocks)
            if (block.address == address && block.bytes.size() == size && block.writable)
                std::memcpy(block.bytes.data(), blob.data() + pos, size);
        pos += size;
    }
}

}  // namespace kstsim
