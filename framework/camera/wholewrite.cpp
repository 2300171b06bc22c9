/*
 * Writes a whole buffer after checking its size against the soft file size limit, then loops over
 * write() until every byte is taken.
 */
#include "wholewrite.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

int writeWhole(int descriptor, const QByteArray& bytes)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && rlim_t(bytes.size()) > limit.rlim_cur)
        return EFBIG;
    // written counts the bytes taken so far; an interrupted write (EINTR) is simply retried.
    for (int written = 0; written < bytes.size();) {
        const ssize_t step = ::write(descriptor, bytes.constData() + written, size_t(bytes.size() - written));
        if (step > 0)
            written += int(step);
        else if (step == 0)
            return ENOSPC;
        else if (errno != EINTR)
            return errno;
    }
    return 0;
}
