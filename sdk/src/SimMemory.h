#pragma once
// A camera's plain memory: the blocks its description names, each readable, some writable.
#include "Description.h"

#include <cstdint>
#include <vector>

namespace kstsim {

class SimMemory {
public:
    // The blocks with their described contents.
    void reset(const std::vector<MemoryBlockDef>& blocks);
    // Copies from `address` on, as far as the block holding it reaches; 0 when no block holds it.
    uint32_t read(uint64_t address, uint8_t* out, uint32_t size) const;
    // Copies to `address` on, as far as the block holding it reaches; 0 when no writable block holds it.
    uint32_t write(uint64_t address, const uint8_t* in, uint32_t size);
    // The stored form holds the writable blocks; stored blocks that no longer fit are ignored.
    void save(std::vector<uint8_t>& blob) const;
    void load(const std::vector<uint8_t>& blob);

private:
    struct Block {
        uint64_t address = 0;
        bool writable = true;
        std::vector<uint8_t> bytes;
    };
    // Index of the block holding `address`; the block count when none does.
    size_t holding(uint64_t address) const;
    std::vector<Block> m_blocks;
};

}  // namespace kstsim
