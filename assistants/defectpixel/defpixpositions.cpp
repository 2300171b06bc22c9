#include "defpixpositions.h"

#include <QRandomGenerator>

namespace {

constexpr size_t kMinCells = 16;

uint64_t keyOf(uint32_t x, uint32_t y)
{
    return (uint64_t(x) << 32) | y;
}

// The finaliser of SplitMix64: a bijection that spreads every key bit over the low bits.
uint64_t mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The smallest power of two of at least kMinCells that keeps `count` positions at most half
// full.
size_t cellsFor(size_t count)
{
    size_t n = kMinCells;
    while (n / 2 < count)
        n *= 2;
    return n;
}

} // namespace

DefPixPositions::DefPixPositions(size_t expected)
    : seed(QRandomGenerator::global()->generate64())
{
    cells.assign(cellsFor(expected), kFree);
}

size_t DefPixPositions::cellOf(uint64_t key) const
{
    const size_t mask = cells.size() - 1;
    size_t i = size_t(mix(key ^ seed)) & mask;
    while (cells[i] != kFree && cells[i] != key)
        i = (i + 1) & mask;
    return i;
}

bool DefPixPositions::insert(uint32_t x, uint32_t y)
{
    const uint64_t key = keyOf(x, y);
    if (key == kFree) {
        if (hasFreeKey)
            return false;
        hasFreeKey = true;
        ++used;
        return true;
    }
    size_t i = cellOf(key);
    if (cells[i] == key)
        return false;
    if ((used + 1) * 2 > cells.size()) {
        rehash(cells.size() * 2);
        i = cellOf(key);
    }
    cells[i] = key;
    ++used;
    return true;
}

bool DefPixPositions::contains(uint32_t x, uint32_t y) const
{
    const uint64_t key = keyOf(x, y);
    if (key == kFree)
        return hasFreeKey;
    return cells[cellOf(key)] == key;
}

void DefPixPositions::rehash(size_t cellCount)
{
    std::vector<uint64_t> old(cellCount, kFree);
    old.swap(cells);
    for (uint64_t key : old) {
        if (key != kFree)
            cells[cellOf(key)] = key;
    }
}
