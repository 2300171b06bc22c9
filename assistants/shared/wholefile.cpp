#include "wholefile.h"

#include "rvlocaltarget.h"

bool saveWholeFile(const QString& path, const char* data, qint64 size, bool* opened)
{
    if (opened)
        *opened = false;
    RVLocalTarget target(path);
    if (!target.open())
        return false;
    if (opened)
        *opened = true;
    return target.write(data, size) && target.commit();
}
