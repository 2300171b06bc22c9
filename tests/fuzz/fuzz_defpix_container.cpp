// Defect map container files as a camera or a user's file gives them, read for every revision.
// A container that reads back is built again from what was read, and must read back the same.

#include "defpixcontainer.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (unsigned revision = 0; revision <= 4; ++revision) {
        DefPixContainer map;
        if (readDefPixContainer(data, size, revision, map) != DefPixContainerFault::None)
            continue;
        const std::vector<unsigned char> rebuilt = buildDefPixContainerBuffer(
            revision, map.chunkId, map.defects.size(), map.defects.data(), map.width, map.pixelCount);
        DefPixContainer again;
        if (readDefPixContainer(rebuilt.data(), rebuilt.size(), revision, again) != DefPixContainerFault::None
            || again.defects.size() != map.defects.size())
            std::abort();
    }
    return 0;
}
