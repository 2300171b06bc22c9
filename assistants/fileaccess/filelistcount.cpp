/*
 * Clamps `selectable` into 0..kMaxListedFiles, then `reported` into 0..that bound.
 */
#include "filelistcount.h"

int listedFileCount(qint64 reported, qint64 selectable)
{
    return int(qBound<qint64>(0, reported, qBound<qint64>(0, selectable, kMaxListedFiles)));
}
