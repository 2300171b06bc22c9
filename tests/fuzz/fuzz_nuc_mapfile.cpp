// Local map files as the NUC assistant checks them before sending one to a map slot: for a map
// file slot of each chunk id and for a user-map slot. A file that passes is built again from
// the size and words read, and must pass again with the same size.

#include "chunkcontainer.h"
#include "nucmapcontainer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint16_t> wordsOf(const uint8_t* data, size_t offset, size_t count)
{
    std::vector<uint16_t> words(count);
    for (size_t i = 0; i < count; ++i)
        words[i] = uint16_t(data[offset + 2 * i] | data[offset + 2 * i + 1] << 8);
    return words;
}

void checkAs(const uint8_t* data, size_t size, bool userMap, vx3_chunk_id_t slot)
{
    const NucMapFileCheck check = checkNucMapFile(data, size, userMap, slot);
    if (check.fault != NucMapFault::None)
        return;
    const size_t count = size_t(check.width) * check.height;
    if (nucMapContainerSize(check.width, check.height, userMap) != size
        || (!userMap && check.chunkId != slot))
        std::abort();
    const size_t first = userMap ? 60 : 32;
    const std::vector<uint16_t> words = wordsOf(data, first, count);
    const std::vector<unsigned char> rebuilt =
        userMap ? buildUserMapContainerBuffer(check.width, check.height, words)
                : buildMapContainerBuffer(check.chunkId, check.width, check.height, words);
    const NucMapFileCheck again = checkNucMapFile(rebuilt.data(), rebuilt.size(), userMap, slot);
    if (again.fault != NucMapFault::None || again.width != check.width
        || again.height != check.height || rebuilt.size() != size)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (vx3_chunk_id_t slot : {kNucChunkIdUserMapInfo, kNucChunkIdUserMap, kNucChunkIdDefaultMap,
                                kNucChunkIdMap2004})
        checkAs(data, size, false, slot);
    checkAs(data, size, true, kNucChunkIdUserMap);
    return 0;
}
