#pragma once

#include "chunkcontainer.h"
#include "defpixlist.h"

#include <cstdint>
#include <vector>

// Defect maps as sealed chunk containers: one chunk holding the sensor width, the pixel count,
// a reserved word and the entries (x, y and type with revision 4, else x and y), all words
// little-endian whatever the camera's byte order.

constexpr vx3_chunk_id_t kDefPixChunkId4096 = 4096;
constexpr vx3_chunk_id_t kDefPixChunkId4097 = 4097;
constexpr vx3_chunk_id_t kDefPixChunkIdTyped = 4100;

// Chunk ids that a camera's defect map file entry may take.
bool isDefPixChunkId(uint32_t id);

// Bytes per entry in a container of this revision.
size_t defPixEntrySize(unsigned revision);

// The container of the first `count` entries. Its chunk id is 4100, except with revision 0,
// where it is the selected map file's `chunkId`.
std::vector<unsigned char> buildDefPixContainerBuffer(unsigned revision, vx3_chunk_id_t chunkId,
                                                      unsigned long count, const t_defpix* list,
                                                      unsigned width, unsigned pixelCount);

// A defect map container read back.
struct DefPixContainer
{
    vx3_chunk_id_t chunkId = 0;
    uint32_t width = 0;
    uint32_t pixelCount = 0;
    std::vector<t_defpix> defects; // type 0 unless the entries carry one
};

enum class DefPixContainerFault
{
    None,
    NotAContainer, // not the chunk container framing
    BadChecksum,   // its words do not sum to 0
    NotADefectMap, // not one chunk of a defect map id with whole entries of this revision
};

// Checks and reads a defect map container of `size` bytes written for `revision`.
DefPixContainerFault readDefPixContainer(const unsigned char* bytes, size_t size,
                                         unsigned revision, DefPixContainer& map);
