#pragma once

#include <QString>

// Size texts of the file list: the free storage in the header strip, each file's size in its row.
// Both go through the panel's translation context.

// "0 Bytes" below one byte; else GB, MB, KB or Bytes with three significant digits.
QString freeSizeText(qint64 bytes);
// The size in KiB with two decimals, as "1.50 KB".
QString listedSizeText(qint64 bytes);
