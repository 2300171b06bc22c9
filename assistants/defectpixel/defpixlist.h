#pragma once

#include "defpixpositions.h"

#include <QString>

#include <cstdint>

// One defect pixel: column, row and correction code (0 until classified).
struct t_defpix
{
    uint32_t x;
    uint32_t y;
    uint32_t type;
};

// Whether (x, y) is among the first `count` entries of `list` (the type is not compared).
bool defpix_avail(const t_defpix* list, unsigned count, unsigned x, unsigned y);

// Appends (x, y, type) unless the position is listed already. False when there is no list or
// `count` has reached `capacity`; true (without adding) for a position already listed.
bool defpix_add(t_defpix* list, unsigned x, unsigned y, unsigned type, unsigned& count,
                unsigned capacity);

// The same with the listed positions in a set, for lists of outside length: `listed` holds the
// positions of the first `count` entries and is kept so.
bool defpix_add(t_defpix* list, unsigned x, unsigned y, unsigned type, unsigned& count,
                unsigned capacity, DefPixPositions& listed);

// The positions of the first `count` entries of `list`, in a set made for `expected` more.
DefPixPositions defpix_positions(const t_defpix* list, unsigned count, size_t expected = 0);

class DefectPixelParams;

// Fills `list` (from entry 0; `count` ends as the number listed) with the defects of the masks
// in row-major order over width x height pixels, type 0: each pixel that the dark mask or the
// bright mask marks, once. A null set, or one without a mask, is not consulted. Defects beyond
// `capacity` are dropped; returns how many were.
unsigned scanDefectMasks(const DefectPixelParams* dark, const DefectPixelParams* bright,
                         uint32_t width, uint32_t height, t_defpix* list, unsigned& count,
                         unsigned capacity);

// What Generate Map says of a list made for a camera map that takes `capacity` entries, when
// `leftOut` defect pixels found did not fit beside the `kept` listed: the cut, or that the map
// takes none. Empty when nothing is to be said.
QString generatedMapCutText(unsigned kept, unsigned leftOut, unsigned capacity);
