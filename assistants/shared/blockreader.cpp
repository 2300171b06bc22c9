/*
 * Serves a device's bytes one at a time from one reused 64 KiB block. The block is refilled by
 * seeking to devicePosition and reading from there. skip steps inside the block when it can;
 * otherwise it only moves devicePosition and marks the block spent, so the next byte comes from a
 * refill there.
 */
#include "blockreader.h"

#include <QIODevice>

namespace {

constexpr qint64 kBlock = 64 * 1024;

} // namespace

BlockReader::BlockReader(QIODevice* device, qint64 position)
    : device(device)
    , devicePosition(position)
{
    // One block's memory, used again for every block (a reserved array keeps it when emptied).
    block.reserve(int(kBlock));
}

bool BlockReader::skip(qint64 count)
{
    if (count < 0)
        return false;
    const qint64 buffered = block.size() - at;
    if (count <= buffered) {
        at += int(count);
        return true;
    }
    devicePosition += count - buffered;
    at = block.size();
    // Landing exactly on the device's end counts as success.
    return devicePosition <= device->size();
}

bool BlockReader::refill()
{
    if (devicePosition < 0 || devicePosition >= device->size() || !device->seek(devicePosition))
        return false;
    block.resize(int(kBlock));
    // A failed read (-1) becomes an empty block, which reports the end.
    block.resize(int(qMax<qint64>(0, device->read(block.data(), kBlock))));
    at = 0;
    devicePosition += block.size();
    return !block.isEmpty();
}
