#pragma once

#include <QByteArray>

// Writes all of `bytes` to the open file `descriptor`, through short writes and interruptions.
// A write the process's file size limit would cut is not begun: it would end the process
// (SIGXFSZ). The system's error number (EFBIG for the limit, ENOSPC for a write that takes
// nothing), or 0.
int writeWhole(int descriptor, const QByteArray& bytes);
