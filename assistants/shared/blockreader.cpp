#include "blockreader.h"

#include <QIODevice>

namespace {

constexpr qint64 kBlock = 64 * 1024;

} // namespace

BlockReader::BlockReader(QIODevice* device, qint64 position)
    : device(device)
    , devicePosition(position)
{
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
    block.clear();
    at = 0;
    return devicePosition <= device->size();
}

bool BlockReader::refill()
{
    if (devicePosition < 0 || devicePosition >= device->size() || !device->seek(devicePosition))
        return false;
    block = device->read(kBlock);
    at = 0;
    devicePosition += block.size();
    return !block.isEmpty();
}
