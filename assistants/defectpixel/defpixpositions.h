#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A set of pixel positions with constant-time insert and lookup, so that building or
// classifying a defect list stays linear in its length.
//
// The positions are kept in tiles of 8 x 8 pixels, a bit per pixel, in an open-addressing hash
// table of the tiles: a defect's 5 x 5 neighbourhood lies in at most four tiles. The hash is
// seeded per set at random, so that a crafted map cannot pile its positions onto one probe
// chain.
class DefPixPositions
{
public:
    // `expected`: how many positions will be inserted at most, if known; the table is made
    // for them (up to 1,048,576) at once rather than grown on the way.
    explicit DefPixPositions(size_t expected = 0);

    // Adds (x, y); false when it is listed already.
    bool insert(uint32_t x, uint32_t y);
    bool contains(uint32_t x, uint32_t y) const;
    // The listed positions of the 5 x 5 window centred on (x, y), bit (dy + 2) * 5 + dx + 2 for
    // the offset (dx, dy); the window's part beyond the 32-bit coordinates holds none.
    uint32_t around(uint32_t x, uint32_t y) const;
    size_t size() const { return used; }
    // Asks the processor to fetch the tiles of around(x, y), for a call of it soon after.
    void prefetchAround(uint32_t x, uint32_t y) const;

private:
    // Tile (x / 8, y / 8); bit (y % 8) * 8 + x % 8 for pixel (x, y).
    struct Tile
    {
        uint64_t key;
        uint64_t bits;
    };
    // No tile has this key: tile columns and rows take 29 bits.
    static constexpr uint64_t kFree = ~uint64_t(0);

    size_t cellOf(uint64_t key) const;
    uint64_t tileBits(uint64_t key) const;
    void rehash(size_t cellCount);

    std::vector<Tile> cells;
    size_t tiles = 0;
    size_t used = 0;
    uint64_t seed = 0;
};
