// Defect map container files as a camera or a user's file gives them, read for every revision.
// A container that reads back is built again from what was read, and must read back the same,
// field for field. The check of a local map for a camera's map file agrees with the reader,
// takes exactly the maps of its slot with every entry on the sensor, and gives the same answer
// from bytes and from a file; a file larger than any map of the slot is told by its head.

#include "defpixcontainer.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

bool sameDefect(const t_defpix& a, const t_defpix& b)
{
    return a.x == b.x && a.y == b.y && a.type == b.type;
}

DefPixMapFileCheck checkBoth(const uint8_t* data, size_t size, const DefPixMapSlot& slot)
{
    const DefPixMapFileCheck check = checkDefPixMapFile(data, size, slot);
    QByteArray content(reinterpret_cast<const char*>(data), int(size));
    QBuffer file(&content);
    if (!file.open(QIODevice::ReadOnly) || checkDefPixMapFile(file, slot).fault != check.fault)
        std::abort();
    return check;
}

// A slot's answer against what the reader makes of the same bytes. A file larger than any map
// of the slot is refused by its head alone, the same as when only its head is known; only a map
// of the slot's own chunk id is said to hold too many entries.
void checkSlot(const uint8_t* data, size_t size, const DefPixMapSlot& slot)
{
    const DefPixMapFileCheck check = checkBoth(data, size, slot);
    const bool oversized = size > largestDefPixMapFile(slot);
    const bool refusedAsOversized = check.fault == DefPixContainerFault::TooLarge
        || check.fault == DefPixContainerFault::LargerThanAnyMap;
    if (!oversized && refusedAsOversized)
        std::abort();
    if (oversized) {
        const DefPixMapFileCheck byHead =
            oversizedDefPixMapCheck(data, std::min(size, kDefPixMapHeadSize), size, slot);
        const bool slotsOwn = check.chunkId == slot.chunkId;
        if (byHead.fault != check.fault || byHead.chunkId != check.chunkId
            || (check.fault == DefPixContainerFault::TooLarge && !slotsOwn)
            || (check.fault == DefPixContainerFault::OtherChunkId && slotsOwn)
            || (check.fault != DefPixContainerFault::OtherChunkId && !refusedAsOversized))
            std::abort();
    }
    if (check.fault != DefPixContainerFault::None)
        return;
    DefPixContainer map;
    if (readDefPixContainer(data, size, slot.revision, map) != DefPixContainerFault::None
        || map.chunkId != slot.chunkId || map.chunkId != check.chunkId
        || map.width != check.width || map.pixelCount != check.pixelCount
        || map.defects.size() > slot.maxEntries)
        std::abort();
    if (slot.sensorWidth != 0
        && (map.width != slot.sensorWidth
            || uint64_t(map.pixelCount) != uint64_t(slot.sensorWidth) * slot.sensorHeight))
        std::abort();
    // Every entry taken lies on the map's sensor.
    for (const t_defpix& defect : map.defects)
        if (defect.x >= map.width || defect.y >= map.pixelCount / map.width)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (unsigned revision = 0; revision <= 4; ++revision) {
        for (vx3_chunk_id_t fileChunkId : {kDefPixChunkId4096, kDefPixChunkId4097})
            checkSlot(data, size,
                      DefPixMapSlot{revision, revision == 0 ? fileChunkId : kDefPixChunkIdTyped,
                                    64, 48, 16});
        checkSlot(data, size, DefPixMapSlot{revision, kDefPixChunkIdTyped, 0, 0, 1u << 20});

        DefPixContainer map;
        if (readDefPixContainer(data, size, revision, map) != DefPixContainerFault::None)
            continue;
        // A map that reads is taken by the slot it fits exactly when its entries lie on its
        // sensor, and by no slot that takes fewer entries.
        const uint32_t entries = uint32_t(map.defects.size());
        bool onSensor = true;
        for (const t_defpix& defect : map.defects)
            onSensor = onSensor && defect.x < map.width && defect.y < map.pixelCount / map.width;
        DefPixMapSlot own{revision, map.chunkId, 0, 0, entries};
        if (checkBoth(data, size, own).fault
            != (onSensor ? DefPixContainerFault::None : DefPixContainerFault::OutsideSensor))
            std::abort();
        if (entries > 0) {
            own.maxEntries = entries - 1;
            if (checkBoth(data, size, own).fault != DefPixContainerFault::TooLarge)
                std::abort();
        }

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
