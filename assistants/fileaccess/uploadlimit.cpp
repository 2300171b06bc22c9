/*
 * Caps free room plus the replaced file's size at kMaxUserFileBytes; an untold free size gives the
 * cap.
 */
#include "uploadlimit.h"

qint64 userFileLimit(qint64 freeBytes, qint64 replacedBytes)
{
    if (freeBytes < 0)
        return kMaxUserFileBytes;
    const qint64 room = qMin(freeBytes, kMaxUserFileBytes)
        + qBound<qint64>(0, replacedBytes, kMaxUserFileBytes);
    return qMin(room, kMaxUserFileBytes);
}
