#include "defpixpositions.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

constexpr size_t kMinCells = 16;
constexpr size_t kMaxMadeFor = size_t(1) << 20;

uint64_t tileKey(uint64_t column, uint64_t row)
{
    return (column << 32) | row;
}

uint64_t bitOf(uint32_t x, uint32_t y)
{
    return uint64_t(1) << ((y % 8) * 8 + x % 8);
}

// The finaliser of SplitMix64: a bijection that spreads every key bit over the low bits.
uint64_t mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The pixels of the 5 x 5 window centred on (x, y) that have coordinates, in 64 bits: the
// window may reach below 0 or beyond the largest coordinate.
struct Window
{
    int64_t lowX;
    int64_t highX;
    int64_t lowY;
    int64_t highY;
};

Window windowOf(uint32_t x, uint32_t y)
{
    return {std::max<int64_t>(int64_t(x) - 2, 0), std::min<int64_t>(int64_t(x) + 2, UINT32_MAX),
            std::max<int64_t>(int64_t(y) - 2, 0), std::min<int64_t>(int64_t(y) + 2, UINT32_MAX)};
}

} // namespace

DefPixPositions::DefPixPositions(size_t expected)
    : seed(QRandomGenerator::global()->generate64())
{
    // Made for one tile per two positions at half load (neighbouring defects share tiles), for
    // at most the largest camera map at once; grown when the positions lie farther apart or
    // more come.
    size_t count = kMinCells;
    while (count < std::min(expected, kMaxMadeFor))
        count *= 2;
    cells.assign(count, Tile{kFree, 0});
}

size_t DefPixPositions::cellOf(uint64_t key) const
{
    const size_t mask = cells.size() - 1;
    size_t i = size_t(mix(key ^ seed)) & mask;
    while (cells[i].key != kFree && cells[i].key != key)
        i = (i + 1) & mask;
    return i;
}

uint64_t DefPixPositions::tileBits(uint64_t key) const
{
    const Tile& tile = cells[cellOf(key)];
    return tile.key == key ? tile.bits : 0;
}

bool DefPixPositions::insert(uint32_t x, uint32_t y)
{
    const uint64_t key = tileKey(x / 8, y / 8);
    const uint64_t bit = bitOf(x, y);
    size_t i = cellOf(key);
    if (cells[i].key != key) {
        if ((tiles + 1) * 2 > cells.size()) {
            rehash(cells.size() * 2);
            i = cellOf(key);
        }
        cells[i] = Tile{key, 0};
        ++tiles;
    }
    if (cells[i].bits & bit)
        return false;
    cells[i].bits |= bit;
    ++used;
    return true;
}

bool DefPixPositions::contains(uint32_t x, uint32_t y) const
{
    return (tileBits(tileKey(x / 8, y / 8)) & bitOf(x, y)) != 0;
}

uint32_t DefPixPositions::around(uint32_t x, uint32_t y) const
{
    const Window w = windowOf(x, y);
    uint32_t found = 0;
    for (int64_t row = w.lowY / 8; row <= w.highY / 8; ++row) {
        for (int64_t column = w.lowX / 8; column <= w.highX / 8; ++column) {
            const uint64_t bits = tileBits(tileKey(uint64_t(column), uint64_t(row)));
            if (!bits)
                continue;
            // Tile column k is window column 8 * column + k - x + 2.
            const int64_t shift = 8 * column - int64_t(x) + 2;
            const int64_t firstY = std::max(w.lowY, 8 * row);
            const int64_t lastY = std::min(w.highY, 8 * row + 7);
            for (int64_t py = firstY; py <= lastY; ++py) {
                const uint64_t line = (bits >> ((py - 8 * row) * 8)) & 0xFF;
                const uint64_t placed = shift >= 0 ? line << shift : line >> -shift;
                found |= uint32_t(placed & 0x1F) << ((py - int64_t(y) + 2) * 5);
            }
        }
    }
    return found;
}

void DefPixPositions::prefetchAround(uint32_t x, uint32_t y) const
{
    const Window w = windowOf(x, y);
    const size_t mask = cells.size() - 1;
    for (int64_t row = w.lowY / 8; row <= w.highY / 8; ++row) {
        for (int64_t column = w.lowX / 8; column <= w.highX / 8; ++column) {
            const uint64_t key = tileKey(uint64_t(column), uint64_t(row));
            __builtin_prefetch(&cells[size_t(mix(key ^ seed)) & mask]);
        }
    }
}

void DefPixPositions::rehash(size_t cellCount)
{
    std::vector<Tile> old(cellCount, Tile{kFree, 0});
    old.swap(cells);
    for (const Tile& tile : old) {
        if (tile.key != kFree)
            cells[cellOf(tile.key)] = tile;
    }
}

