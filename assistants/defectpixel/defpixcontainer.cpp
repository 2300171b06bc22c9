#include "defpixcontainer.h"

#include <defectmapregisters.h>

namespace {

// The revision whose maps carry the defect type.
constexpr unsigned kTypedRevision = unsigned(Rovik::DefectMapRegisters::kTypedRevision);
// Chunk payload before the entries: width, pixel count, reserved.
constexpr size_t kMapHeaderSize = 12;

} // namespace

bool isDefPixChunkId(uint32_t id)
{
    return id == kDefPixChunkId4096 || id == kDefPixChunkId4097 || id == kDefPixChunkIdTyped;
}

size_t defPixEntrySize(unsigned revision)
{
    return revision == kTypedRevision ? 12 : 8;
}

std::vector<unsigned char> buildDefPixContainerBuffer(unsigned revision, vx3_chunk_id_t chunkId,
                                                      unsigned long count, const t_defpix* list,
                                                      unsigned width, unsigned pixelCount)
{
    if (!list)
        count = 0;
    const size_t entrySize = defPixEntrySize(revision);
    ChunkContainerBuilder builder(kChunkContainerHeaderSize + kChunkHeaderSize + kMapHeaderSize
                                  + count * entrySize);
    builder.beginChunk(revision == 0 ? chunkId : kDefPixChunkIdTyped);
    builder.appendU32(width);
    builder.appendU32(pixelCount);
    builder.appendU32(0);
    for (unsigned long i = 0; i < count; ++i) {
        builder.appendU32(list[i].x);
        builder.appendU32(list[i].y);
        if (revision == kTypedRevision)
            builder.appendU32(list[i].type);
    }
    return builder.finish(true);
}

DefPixContainerFault readDefPixContainer(const unsigned char* bytes, size_t size,
                                         unsigned revision, DefPixContainer& map)
{
    map = DefPixContainer();
    std::vector<ChunkInfo> chunks;
    if (readChunkContainer(bytes, size, chunks) != ContainerFault::None)
        return DefPixContainerFault::NotAContainer;
    if (containerWordSum(bytes, size) != 0)
        return DefPixContainerFault::BadChecksum;
    const size_t entrySize = defPixEntrySize(revision);
    if (chunks.size() != 1 || !isDefPixChunkId(chunks[0].id)
        || chunks[0].size < kChunkHeaderSize + kMapHeaderSize
        || (chunks[0].size - kChunkHeaderSize - kMapHeaderSize) % entrySize != 0)
        return DefPixContainerFault::NotADefectMap;

    const unsigned char* payload = bytes + chunks[0].offset + kChunkHeaderSize;
    const size_t entries = (chunks[0].size - kChunkHeaderSize - kMapHeaderSize) / entrySize;
    map.chunkId = chunks[0].id;
    map.width = readContainerU32(payload);
    map.pixelCount = readContainerU32(payload + 4);
    map.defects.reserve(entries);
    const unsigned char* entry = payload + kMapHeaderSize;
    for (size_t i = 0; i < entries; ++i, entry += entrySize) {
        map.defects.push_back({readContainerU32(entry), readContainerU32(entry + 4),
                               revision == kTypedRevision ? readContainerU32(entry + 8) : 0});
    }
    return DefPixContainerFault::None;
}
