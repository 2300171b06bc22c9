#pragma once

#include "chunkcontainer.h"

#include <cstdint>
#include <vector>

// The two containers of the NUC assistant: the generated-map container (one map chunk,
// sealed) and the user-map container (an empty 0x980 chunk and the 0x2000 map chunk, checksum
// field 0). Map words are stored little-endian whatever the camera's byte order.

constexpr vx3_chunk_id_t kNucChunkIdUserMapInfo = 0x980;
constexpr vx3_chunk_id_t kNucChunkIdUserMap = 0x2000;
constexpr vx3_chunk_id_t kNucChunkIdDefaultMap = 0x2001;
constexpr vx3_chunk_id_t kNucChunkIdMap2004 = 0x2004;

// Chunk ids that a camera's "ShadingMap" file entry may take.
bool isNucMapChunkId(uint32_t id);

// Bytes of the generated-map (userMap false) or the user-map container of a width x height
// map; 0 when it would not fit the container's 32-bit size field.
uint64_t nucMapContainerSize(uint32_t width, uint32_t height, bool userMap);

// The most bytes a map file for a sensor of `sensorWidth` x `sensorHeight` can hold (the larger
// of the two containers); with no sensor size (0) what the containers' size field can state.
uint64_t largestNucMapFile(uint32_t sensorWidth, uint32_t sensorHeight);

// `words` holds width * height map words (missing words count as 0). Empty when the container
// would not fit its size field or memory is short for it: the whole map is built in memory.
std::vector<unsigned char> buildMapContainerBuffer(vx3_chunk_id_t chunkId, uint32_t width,
                                                   uint32_t height,
                                                   const std::vector<uint16_t>& words);
std::vector<unsigned char> buildUserMapContainerBuffer(uint32_t width, uint32_t height,
                                                       const std::vector<uint16_t>& words);

// Why a file offered for a map slot is refused.
enum class NucMapFault
{
    None,
    NotAContainer,
    SizeMismatch, // size field or chunk sizes disagree with the file
    Checksum,     // a generated map that is not sealed
    NotAMap,      // framing fine, but not the map container the slot takes
    OtherChunkId, // a sealed map, but under another chunk id than the slot's
};

struct NucMapFileCheck
{
    NucMapFault fault = NucMapFault::NotAContainer;
    uint32_t width = 0;
    uint32_t height = 0;
    vx3_chunk_id_t chunkId = 0; // of the map chunk, also with OtherChunkId
};

// Whether `bytes` are a map for a slot: a sealed generated-map container with one map chunk
// under the slot's chunk id `slotChunkId` (a map file slot, userMap false) or the user-map
// container (userMap true, `slotChunkId` unused); gives the map's size when they are.
NucMapFileCheck checkNucMapFile(const unsigned char* bytes, size_t size, bool userMap,
                                vx3_chunk_id_t slotChunkId);
