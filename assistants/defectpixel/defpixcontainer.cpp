/*
 * Reads, writes and checks defect map containers. buildDefPixContainerBuffer lays out one chunk:
 * width, pixel count, a reserved word and the entries. readDefPixContainer parses that chunk back
 * once mapLayoutFault has passed its framing, its zero word sum and its whole entries.
 * checkDefPixMapFile vets a local file for a camera slot in stages: size and magic, then layout,
 * then chunk id and sensor, then every entry's position, stopping at the first fault. The
 * QIODevice overload peeks only the head, so a file beyond the slot's largest map is classified by
 * oversizedDefPixMapCheck without being read whole.
 */
#include "defpixcontainer.h"

#include <defectmapregisters.h>

#include <QByteArray>
#include <QIODevice>

#include <algorithm>

namespace {

// The revision whose maps carry the defect type.
constexpr unsigned kTypedRevision = unsigned(Rovik::DefectMapRegisters::kTypedRevision);
// Chunk payload before the entries: width, pixel count, reserved.
constexpr size_t kMapHeaderSize = 12;
// The smallest map file, with no entries. Since the static_assert below makes the two outer
// headers 20 bytes, this is 32 bytes.
constexpr size_t kEmptyMapSize = kChunkContainerHeaderSize + kChunkHeaderSize + kMapHeaderSize;

// The head of a file of `total` bytes alone: its size against the largest map the slot takes,
// its magic and its size field.
DefPixMapFileCheck headerCheck(const unsigned char* bytes, size_t available, uint64_t total,
                               const DefPixMapSlot& slot)
{
    // Size comes first, so an oversized file is judged by its head alone. For example, 1000
    // entries of 12 bytes give a limit of 32 + 12000 = 12032 bytes.
    if (total > largestDefPixMapFile(slot))
        return oversizedDefPixMapCheck(bytes, available, total, slot);
    DefPixMapFileCheck check;
    // A head shorter than the container header, or with another magic, is not a container.
    // Otherwise the size field at offset 4 must equal the real size.
    if (!bytes || available < kChunkContainerHeaderSize
        || readContainerU32(bytes) != kChunkContainerMagic)
        check.fault = DefPixContainerFault::NotAContainer;
    else if (readContainerU32(bytes + 4) != total)
        check.fault = DefPixContainerFault::SizeMismatch;
    else
        check.fault = DefPixContainerFault::None;
    return check;
}

// Framing, seal and layout of a defect map container written for `revision`; `chunk` is then
// its map chunk.
DefPixContainerFault mapLayoutFault(const unsigned char* bytes, size_t size, unsigned revision,
                                    ChunkInfo& chunk)
{
    std::vector<ChunkInfo> chunks;
    // Container faults map one to one; the word sum is checked only once the framing holds.
    switch (readChunkContainer(bytes, size, chunks)) {
    case ContainerFault::NotAContainer:
        return DefPixContainerFault::NotAContainer;
    case ContainerFault::SizeMismatch:
        return DefPixContainerFault::SizeMismatch;
    case ContainerFault::None:
        break;
    }
    // A sealed container's words sum to 0, so any nonzero sum means damaged bytes.
    if (containerWordSum(bytes, size) != 0)
        return DefPixContainerFault::BadChecksum;
    const size_t entrySize = defPixEntrySize(revision);
    // The payload after the map header must divide into whole entries. For example, with 12-byte
    // entries a payload of 30 bytes fails, since 30 % 12 = 6.
    if (chunks.size() != 1 || !isDefPixChunkId(chunks[0].id)
        || chunks[0].size < kChunkHeaderSize + kMapHeaderSize
        || (chunks[0].size - kChunkHeaderSize - kMapHeaderSize) % entrySize != 0)
        return DefPixContainerFault::NotADefectMap;
    chunk = chunks[0];
    return DefPixContainerFault::None;
}

} // namespace

uint64_t largestDefPixMapFile(const DefPixMapSlot& slot)
{
    // Computed in 64 bits, so that a large maxEntries times the entry size cannot wrap.
    return kEmptyMapSize + uint64_t(slot.maxEntries) * defPixEntrySize(slot.revision);
}

DefPixMapFileCheck oversizedDefPixMapCheck(const unsigned char* head, size_t headSize,
                                           uint64_t fileSize, const DefPixMapSlot& slot)
{
    // A NUC map or any other file chosen by mistake must not be told it has too many defects.
    static_assert(kDefPixMapHeadSize == kChunkContainerHeaderSize + kChunkHeaderSize,
                  "the head is the container and chunk headers");
    // Head words: magic at 0, container size at 4, chunk id at 12, chunk size at 16. A chunk size
    // plus the container header equal to the file's size means one chunk fills the file.
    const bool defectMap = head && headSize >= kDefPixMapHeadSize
        && readContainerU32(head) == kChunkContainerMagic && readContainerU32(head + 4) == fileSize
        && isDefPixChunkId(readContainerU32(head + 12))
        && uint64_t(readContainerU32(head + 16)) + kChunkContainerHeaderSize == fileSize;
    DefPixMapFileCheck check;
    // Anything whose head is not such a defect map stays LargerThanAnyMap with no chunk id.
    check.fault = DefPixContainerFault::LargerThanAnyMap;
    if (!defectMap)
        return check;
    // A map for another map file is refused for that, whatever it holds.
    check.chunkId = readContainerU32(head + 12);
    check.fault = check.chunkId == slot.chunkId ? DefPixContainerFault::TooLarge
                                                : DefPixContainerFault::OtherChunkId;
    return check;
}

bool isDefPixChunkId(uint32_t id)
{
    return id == kDefPixChunkId4096 || id == kDefPixChunkId4097 || id == kDefPixChunkIdTyped;
}

size_t defPixEntrySize(unsigned revision)
{
    // Only the typed revision adds the type word, giving 12 bytes instead of 8.
    return revision == kTypedRevision ? 12 : 8;
}

vx3_chunk_id_t defPixWrittenChunkId(unsigned revision, vx3_chunk_id_t fileChunkId)
{
    // Revision 0 keeps the file entry's id; every other revision writes 4100.
    return revision == 0 ? fileChunkId : kDefPixChunkIdTyped;
}

std::vector<unsigned char> buildDefPixContainerBuffer(unsigned revision, vx3_chunk_id_t chunkId,
                                                      unsigned long count, const t_defpix* list,
                                                      unsigned width, unsigned pixelCount)
{
    // A null list writes an empty map instead of reading entries.
    if (!list)
        count = 0;
    const size_t entrySize = defPixEntrySize(revision);
    // Sized up front to the exact container size.
    ChunkContainerBuilder builder(kEmptyMapSize + count * entrySize);
    builder.beginChunk(defPixWrittenChunkId(revision, chunkId));
    builder.appendU32(width);
    builder.appendU32(pixelCount);
    builder.appendU32(0);
    for (unsigned long i = 0; i < count; ++i) {
        builder.appendU32(list[i].x);
        builder.appendU32(list[i].y);
        // The type word goes out only where defPixEntrySize counted it, keeping the layout and the
        // size in step.
        if (revision == kTypedRevision)
            builder.appendU32(list[i].type);
    }
    return builder.finish(true);
}

DefPixContainerFault readDefPixContainer(const unsigned char* bytes, size_t size,
                                         unsigned revision, DefPixContainer& map)
{
    // Reset first, so that any fault returns an empty map.
    map = DefPixContainer();
    ChunkInfo chunk;
    const DefPixContainerFault fault = mapLayoutFault(bytes, size, revision, chunk);
    if (fault != DefPixContainerFault::None)
        return fault;

    const size_t entrySize = defPixEntrySize(revision);
    const unsigned char* payload = bytes + chunk.offset + kChunkHeaderSize;
    // Exact, since mapLayoutFault proved the payload divides into whole entries.
    const size_t entries = (chunk.size - kChunkHeaderSize - kMapHeaderSize) / entrySize;
    map.chunkId = chunk.id;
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

DefPixMapFileCheck checkDefPixMapFile(const unsigned char* bytes, size_t size,
                                      const DefPixMapSlot& slot)
{
    // The buffer is the whole file, so its size serves both as the available head and as the
    // total.
    DefPixMapFileCheck check = headerCheck(bytes, size, size, slot);
    ChunkInfo chunk;
    if (check.fault == DefPixContainerFault::None)
        check.fault = mapLayoutFault(bytes, size, slot.revision, chunk);
    if (check.fault != DefPixContainerFault::None)
        return check;

    const unsigned char* payload = bytes + chunk.offset + kChunkHeaderSize;
    check.chunkId = chunk.id;
    check.width = readContainerU32(payload);
    check.pixelCount = readContainerU32(payload + 4);
    // The sensor is checked only when the camera gives both dimensions. The pixel count is
    // compared in 64 bits; 1280 x 1024, for example, must give 1310720.
    const bool sensorTold = slot.sensorWidth != 0 && slot.sensorHeight != 0;
    // A wrong chunk id is reported ahead of a wrong sensor.
    if (check.chunkId != slot.chunkId)
        check.fault = DefPixContainerFault::OtherChunkId;
    else if (sensorTold
             && (check.width != slot.sensorWidth
                 || uint64_t(check.pixelCount) != uint64_t(slot.sensorWidth) * slot.sensorHeight))
        check.fault = DefPixContainerFault::OtherSensor;
    if (check.fault != DefPixContainerFault::None)
        return check;

    // The panel writes only pixels of the images it averaged, which have the map's own size.
    const uint32_t rows = check.width == 0 ? 0 : check.pixelCount / check.width;
    const size_t entrySize = defPixEntrySize(slot.revision);
    const unsigned char* entry = payload + kMapHeaderSize;
    const unsigned char* end = bytes + chunk.offset + chunk.size;
    for (; entry < end; entry += entrySize) {
        const uint32_t x = readContainerU32(entry);
        const uint32_t y = readContainerU32(entry + 4);
        if (x >= check.width || y >= rows) {
            check.fault = DefPixContainerFault::OutsideSensor;
            // An entry size above 8 means the typed layout, whose third word is the type.
            check.outside = {x, y, entrySize > 8 ? readContainerU32(entry + 8) : 0};
            break;
        }
    }
    return check;
}

DefPixMapFileCheck checkDefPixMapFile(QIODevice& file, const DefPixMapSlot& slot)
{
    // The header decides first, so that no file larger than any map the slot takes is read.
    const QByteArray head = file.peek(qint64(kDefPixMapHeadSize));
    const DefPixMapFileCheck check =
        headerCheck(reinterpret_cast<const unsigned char*>(head.constData()), size_t(head.size()),
                    uint64_t(std::max<qint64>(file.size(), 0)), slot);
    if (check.fault != DefPixContainerFault::None)
        return check;
    // Read whole only after the header passed, so at most the slot's largest map is loaded.
    const QByteArray bytes = file.readAll();
    return checkDefPixMapFile(reinterpret_cast<const unsigned char*>(bytes.constData()),
                              size_t(bytes.size()), slot);
}
