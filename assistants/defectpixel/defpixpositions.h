#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A set of pixel positions with constant-time insert and lookup, so that building or
// classifying a defect list stays linear in its length.
//
// Open addressing over 64-bit keys (x in the high, y in the low half). The hash is seeded per
// set at random, so that a crafted map cannot pile its positions onto one probe chain.
class DefPixPositions
{
public:
    // `expected`: the number of positions that will be inserted, if known.
    explicit DefPixPositions(size_t expected = 0);

    // Adds (x, y); false when it is listed already.
    bool insert(uint32_t x, uint32_t y);
    bool contains(uint32_t x, uint32_t y) const;
    size_t size() const { return used; }

private:
    // A free cell; the position (0xFFFFFFFF, 0xFFFFFFFF) itself is kept in `hasFreeKey`.
    static constexpr uint64_t kFree = ~uint64_t(0);

    size_t cellOf(uint64_t key) const;
    void rehash(size_t cellCount);

    std::vector<uint64_t> cells;
    size_t used = 0;
    bool hasFreeKey = false;
    uint64_t seed = 0;
};
