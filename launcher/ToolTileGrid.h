#pragma once

// Where the tool tiles sit: three per row, left to right, a short last row starting at the left.
namespace ToolTileGrid {

constexpr int kColumns = 3;
constexpr int kTileWidth = 185;
constexpr int kSpacing = 6;
// Three tiles and the two gaps between them.
constexpr int kContainerWidth = kColumns * kTileWidth + (kColumns - 1) * kSpacing;

struct Cell {
    int row;
    int column;
};

constexpr Cell cellOf(int index)
{
    return Cell{index / kColumns, index % kColumns};
}

}  // namespace ToolTileGrid
