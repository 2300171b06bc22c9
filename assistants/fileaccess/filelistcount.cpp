#include "filelistcount.h"

int listedFileCount(qint64 reported)
{
    return int(qBound<qint64>(0, reported, kMaxListedFiles));
}
