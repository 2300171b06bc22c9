// Defect map container files as a camera or a user's file gives them, read for every revision.
// A container that reads back is built again from what was read, and must read back the same,
// field for field.

#include "defpixcontainer.h"

#include <cstdlib>
#include <vector>

namespace {

bool sameDefect(const t_defpix& a, const t_defpix& b)
{
    return a.x == b.x && a.y == b.y && a.type == b.type;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (unsigned revision = 0; revision <= 4; ++revision) {
        DefPixContainer map;
        if (readDefPixContainer(data, size, revision, map) != DefPixContainerFault::None)
            continue;
        const std::vector<unsigned char> rebuilt = buildDefPixContainerBuffer(
            revision, map.chunkId, map.defects.size(), map.defects.data(), map.width, map.pixelCount);
        DefPixContainer again;
        if (readDefPixContainer(rebuilt.data(), rebuilt.size(), revision, again) != DefPixContainerFault::None)
            std::abort();
        // Only revision 0 keeps the map file's chunk id; the others write the typed map's.
        const vx3_chunk_id_t chunkId = revision == 0 ? map.chunkId : kDefPixChunkIdTyped;
        if (again.chunkId != chunkId || again.width != map.width || again.pixelCount != map.pixelCount
            || again.defects.size() != map.defects.size())
            std::abort();
        for (size_t i = 0; i < map.defects.size(); ++i)
            if (!sameDefect(again.defects[i], map.defects[i]))
                std::abort();
    }
    return 0;
}
