/*
 * Builds and checks the NUC map containers. The build functions size the container with
 * nucMapContainerSize, refuse anything beyond the 32-bit size field, and let a fill step write the
 * chunks into a builder sized to that. checkNucMapFile reads the framing through
 * readChunkContainer, then checks the chunk layout, the checksum rule and, for generated maps, the
 * slot's chunk id, in that order, and returns the first fault.
 */
#include "nucmapcontainer.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {
void appendMapChunk(ChunkContainerBuilder& builder, vx3_chunk_id_t chunkId, uint32_t width,
                    uint32_t height, const std::vector<uint16_t>& words)
{
    const size_t count = size_t(width) * height;
    builder.beginChunk(chunkId);
    builder.appendU32(width);
    builder.appendU32(height);
    builder.appendU32(0); // reserved
    // Extra words are dropped and missing ones zero-filled; for example, a 4x2 map given 5 words
    // writes those 5, then 6 zero bytes.
    const size_t available = std::min(count, words.size());
    builder.appendU16Words(words.data(), available);
    builder.appendZeros(2 * (count - available));
}

// A map chunk: width, height, a reserved word, then width * height 16-bit words.
bool readMapChunk(const unsigned char* bytes, const ChunkInfo& chunk, NucMapFileCheck& check)
{
    // The chunk must at least hold its header plus width, height and the reserved word.
    if (chunk.size < kChunkHeaderSize + 12)
        return false;
    const unsigned char* payload = bytes + chunk.offset + kChunkHeaderSize;
    const uint32_t width = readContainerU32(payload);
    const uint32_t height = readContainerU32(payload + 4);
    // Computed in 64 bits so that 2 * width * height cannot wrap; the exact match refuses both
    // short data and trailing bytes.
    const uint64_t expected = kChunkHeaderSize + 12 + 2 * uint64_t(width) * height;
    if (width == 0 || height == 0 || expected != chunk.size)
        return false;
    check.width = width;
    check.height = height;
    check.chunkId = chunk.id;
    return true;
}
} // namespace

bool isNucMapChunkId(uint32_t id)
{
    return id == kNucChunkIdUserMapInfo || id == kNucChunkIdUserMap || id == kNucChunkIdDefaultMap
        || id == kNucChunkIdMap2004;
}

uint64_t nucMapContainerSize(uint32_t width, uint32_t height, bool userMap)
{
    // The user framing exceeds the generated one by the 28-byte info chunk.
    const uint64_t framing = userMap ? 60 : 32;
    const uint64_t pixels = uint64_t(width) * height; // cannot wrap: both factors are 32 bits
    const uint64_t largest = std::numeric_limits<uint32_t>::max();
    // For example, 640x480 gives 614432 bytes for a generated map and 614460 for a user map; past
    // 2147483631 pixels a generated map no longer fits.
    if (pixels > (largest - framing) / 2)
        return 0;
    return 2 * pixels + framing;
}

uint64_t largestNucMapFile(uint32_t sensorWidth, uint32_t sensorHeight)
{
    const uint64_t userMap = nucMapContainerSize(sensorWidth, sensorHeight, true);
    const uint64_t generated = nucMapContainerSize(sensorWidth, sensorHeight, false);
    // The user framing is larger, so a failed generated size means the user size failed too; with
    // a zero side either container would be empty.
    if (sensorWidth == 0 || sensorHeight == 0 || generated == 0)
        return std::numeric_limits<uint32_t>::max();
    // A user map too large for its size field still leaves the generated map's bound.
    return std::max(userMap, generated);
}

namespace {
// A container of a map of `width` x `height` filled by `fill`; empty when it would not fit its
// size field or memory is short.
template <typename Fill>
std::vector<unsigned char> buildMapContainer(uint32_t width, uint32_t height, bool userMap,
                                             Fill fill)
{
    const uint64_t size = nucMapContainerSize(width, height, userMap);
    if (size == 0)
        return {};
    try {
        ChunkContainerBuilder builder(static_cast<size_t>(size));
        fill(builder);
        // The flag is true only for generated maps, the ones checkNucMapFile requires to be
        // sealed.
        return builder.finish(!userMap);
    } catch (const std::bad_alloc&) {
        return {};
    }
}
} // namespace

std::vector<unsigned char> buildMapContainerBuffer(vx3_chunk_id_t chunkId, uint32_t width,
                                                   uint32_t height,
                                                   const std::vector<uint16_t>& words)
{
    return buildMapContainer(width, height, false, [&](ChunkContainerBuilder& builder) {
        appendMapChunk(builder, chunkId, width, height, words);
    });
}

std::vector<unsigned char> buildUserMapContainerBuffer(uint32_t width, uint32_t height,
                                                       const std::vector<uint16_t>& words)
{
    return buildMapContainer(width, height, true, [&](ChunkContainerBuilder& builder) {
        builder.beginChunk(kNucChunkIdUserMapInfo);
        // 20 zero bytes of payload make the info chunk 28 bytes, the size checkNucMapFile demands.
        builder.appendZeros(20);
        appendMapChunk(builder, kNucChunkIdUserMap, width, height, words);
    });
}

NucMapFileCheck checkNucMapFile(const unsigned char* bytes, size_t size, bool userMap,
                                vx3_chunk_id_t slotChunkId)
{
    NucMapFileCheck check;
    std::vector<ChunkInfo> chunks;
    // Framing faults are passed through before any chunk is looked at.
    switch (readChunkContainer(bytes, size, chunks)) {
    case ContainerFault::NotAContainer:
        check.fault = NucMapFault::NotAContainer;
        return check;
    case ContainerFault::SizeMismatch:
        check.fault = NucMapFault::SizeMismatch;
        return check;
    case ContainerFault::None:
        break;
    }
    bool layout = false;
    if (userMap) {
        // An empty 0x980 chunk of 28 bytes, then the 0x2000 map chunk.
        layout = chunks.size() == 2 && chunks[0].id == kNucChunkIdUserMapInfo
            && chunks[0].size == 28 && chunks[1].id == kNucChunkIdUserMap
            && readMapChunk(bytes, chunks[1], check);
    } else {
        // A generated container takes exactly one chunk, under any of the map chunk ids.
        layout = chunks.size() == 1 && isNucMapChunkId(chunks[0].id)
            && readMapChunk(bytes, chunks[0], check);
    }
    if (!layout) {
        // Refused checks carry only the fault: width, height and chunk id are reset.
        check = NucMapFileCheck();
        check.fault = NucMapFault::NotAMap;
        return check;
    }
    // Generated maps are sealed; user maps carry 0 (a sealed one is taken as well).
    const uint32_t checksumField = readContainerU32(bytes + kChunkContainerChecksumOffset);
    // A container counts as sealed when its word sum is zero.
    const bool sealed = containerWordSum(bytes, size) == 0;
    // A user map passes with checksum field 0 or when sealed, while a generated map must be
    // sealed.
    if (userMap ? !(checksumField == 0 || sealed) : !sealed) {
        check = NucMapFileCheck();
        check.fault = NucMapFault::Checksum;
        return check;
    }
    // A slot takes maps under its own chunk id only.
    if (!userMap && check.chunkId != slotChunkId) {
        const vx3_chunk_id_t found = check.chunkId;
        check = NucMapFileCheck();
        check.fault = NucMapFault::OtherChunkId;
        // The found id is kept so the caller can report which map was offered.
        check.chunkId = found;
        return check;
    }
    check.fault = NucMapFault::None;
    return check;
}
