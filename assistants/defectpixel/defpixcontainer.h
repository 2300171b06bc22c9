#pragma once

#include "chunkcontainer.h"
#include "defpixlist.h"

#include <cstdint>
#include <vector>

class QIODevice;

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

// The chunk id written into a map container: 4100, except with revision 0, where it is the
// selected map file's own `fileChunkId`.
vx3_chunk_id_t defPixWrittenChunkId(unsigned revision, vx3_chunk_id_t fileChunkId);

// The container of the first `count` entries, under defPixWrittenChunkId(revision, chunkId).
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
    NotAContainer, // shorter than the header, or another magic
    SizeMismatch,  // its size field or chunk sizes disagree with its bytes
    BadChecksum,   // its words do not sum to 0
    NotADefectMap, // not one chunk of a defect map id with whole entries of this revision
    // Only for a local map that is to replace a camera's map:
    OtherChunkId, // a defect map under another chunk id than the one written for that map
    OtherSensor,  // its width or pixel count is not the camera's sensor's
    TooLarge,     // larger than any map the slot takes, and by its header a defect map of the
                  // slot's chunk id: it holds more entries than the camera's map takes
    OutsideSensor, // an entry lies beyond the width or the rows of its own sensor
    LargerThanAnyMap, // larger than any map the slot takes, and by its header no defect map
};

// Checks and reads a defect map container of `size` bytes written for `revision`.
DefPixContainerFault readDefPixContainer(const unsigned char* bytes, size_t size,
                                         unsigned revision, DefPixContainer& map);

// The camera map a local map file is to replace, with what a map written for it carries.
struct DefPixMapSlot
{
    unsigned revision = 3;
    vx3_chunk_id_t chunkId = kDefPixChunkIdTyped; // as defPixWrittenChunkId gives it
    uint32_t sensorWidth = 0;                     // 0 (either): the camera does not tell it
    uint32_t sensorHeight = 0;
    uint32_t maxEntries = 0; // entries the camera's map takes
};

struct DefPixMapFileCheck
{
    DefPixContainerFault fault = DefPixContainerFault::NotAContainer;
    vx3_chunk_id_t chunkId = 0; // also with OtherChunkId
    uint32_t width = 0;         // also with OtherSensor
    uint32_t pixelCount = 0;    // also with OtherSensor
    t_defpix outside{0, 0, 0};  // with OutsideSensor: the first such entry
};

// Whether `bytes` are a map container as it is written for the slot: sealed, one chunk of the
// slot's chunk id with whole entries of its revision, no more of them than the camera's map
// takes, the sensor's width and pixel count where the camera tells its sensor, and every entry
// on that sensor (x below the width, y below the pixel count's rows of that width).
DefPixMapFileCheck checkDefPixMapFile(const unsigned char* bytes, size_t size,
                                      const DefPixMapSlot& slot);
// The largest map file the slot takes, in bytes.
uint64_t largestDefPixMapFile(const DefPixMapSlot& slot);
// The bytes of a map file's head that tell whether it is a defect map.
constexpr size_t kDefPixMapHeadSize = 20;
// Why a file of `fileSize` bytes, larger than any map the slot takes, is refused, by its first
// `headSize` bytes. When they start one defect map chunk as large as the file: TooLarge for a
// map of the slot's chunk id (more entries than the camera's map takes), else OtherChunkId with
// the map's chunk id. LargerThanAnyMap for anything else.
DefPixMapFileCheck oversizedDefPixMapCheck(const unsigned char* head, size_t headSize,
                                           uint64_t fileSize, const DefPixMapSlot& slot);
// The same for a file of any size: read whole only when its header gives its size and a map of
// that size fits the slot. May throw std::bad_alloc.
DefPixMapFileCheck checkDefPixMapFile(QIODevice& file, const DefPixMapSlot& slot);
