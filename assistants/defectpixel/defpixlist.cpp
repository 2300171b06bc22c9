#include "defpixlist.h"

bool defpix_avail(const t_defpix* list, unsigned count, unsigned x, unsigned y)
{
    if (!list)
        return false;
    for (unsigned i = 0; i < count; ++i) {
        if (list[i].x == x && list[i].y == y)
            return true;
    }
    return false;
}

bool defpix_add(t_defpix* list, unsigned x, unsigned y, unsigned type, unsigned& count,
                unsigned capacity)
{
    if (!list || count >= capacity)
        return false;
    if (defpix_avail(list, count, x, y))
        return true;
    list[count] = t_defpix{x, y, type};
    ++count;
    return true;
}
