#include "nucmapcontainer.h"

#include <algorithm>

namespace {
void appendMapChunk(ChunkContainerBuilder& builder, vx3_chunk_id_t chunkId, uint32_t width,
                    uint32_t height, const std::vector<uint16_t>& words)
{
    const size_t count = size_t(width) * height;
    builder.beginChunk(chunkId);
    builder.appendU32(width);
    builder.appendU32(height);
    builder.appendU32(0); // reserved
    const size_t available = std::min(count, words.size());
    builder.appendU16Words(words.data(), available);
    builder.appendZeros(2 * (count - available));
}
} // namespace

bool isNucMapChunkId(uint32_t id)
{
    return id == kNucChunkIdUserMapInfo || id == kNucChunkIdUserMap || id == kNucChunkIdDefaultMap
        || id == kNucChunkIdMap2004;
}

std::vector<unsigned char> buildMapContainerBuffer(vx3_chunk_id_t chunkId, uint32_t width,
                                                   uint32_t height,
                                                   const std::vector<uint16_t>& words)
{
    ChunkContainerBuilder builder(2 * size_t(width) * height + 32);
    appendMapChunk(builder, chunkId, width, height, words);
    return builder.finish(true);
}

std::vector<unsigned char> buildUserMapContainerBuffer(uint32_t width, uint32_t height,
                                                       const std::vector<uint16_t>& words)
{
    ChunkContainerBuilder builder(2 * size_t(width) * height + 60);
    builder.beginChunk(kNucChunkIdUserMapInfo);
    builder.appendZeros(20);
    appendMapChunk(builder, kNucChunkIdUserMap, width, height, words);
    return builder.finish(false);
}
