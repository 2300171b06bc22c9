#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// The bytes of a random-access device from a position on, one by one, read from it in blocks:
// a walk over every byte of a large file does not cost a call into the device per byte.
class BlockReader
{
public:
    BlockReader(QIODevice* device, qint64 position);

    // The next byte; false at the device's end.
    bool next(quint8* byte)
    {
        if (at >= block.size() && !refill())
            return false;
        *byte = quint8(block.at(at++));
        return true;
    }

    // Passes over `count` bytes; false where the device ends before.
    bool skip(qint64 count);

    // Where the next byte comes from.
    qint64 position() const { return devicePosition - (block.size() - at); }

private:
    bool refill();

    QIODevice* device;
    qint64 devicePosition; // where the device is read next
    QByteArray block;
    int at = 0;
};
