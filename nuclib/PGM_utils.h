#pragma once
// PGM (P5) files: raw grey samples, one byte each below a maximum of 256, else two bytes
// most significant first. Results are 0 or the small negative codes below; no logging.

#include <cstdint>

struct PgmHeader {
    uint32_t width;
    uint32_t height;
    uint32_t maxValue;
};

enum PgmResult : int32_t {
    PgmSuccess = 0,
    PgmNullPath = -1,
    PgmNullArgument = -2,
    PgmZeroSize = -3,
    PgmBadMaxValue = -4,
    PgmLengthMismatch = -5,
    PgmOpenFailed = -6,
    PgmHeaderWriteFailed = -7,
    PgmDataWriteFailed = -8,
    PgmCloseFailed = -9,
    PgmNotP5 = -10,
    PgmHeaderIncomplete = -11,
    PgmDataTruncated = -12,
    PgmOutOfMemory = -13,
};

// Lengths are in bytes; samples of 16-bit files are least significant byte first in memory.
int32_t WritePGM(const char* path, const PgmHeader* header, const void* data, uint64_t length);
// Gives PgmDataTruncated, with the header filled, when the file ends before the samples the
// header announces.
int32_t ReadPGMHeader(const char* path, PgmHeader* header);
int32_t ReadPGMData(const char* path, void* data, uint64_t length);

// Swaps the two bytes of each of count 16-bit words from src into dst (which may be src).
void SwapBytes16(const uint8_t* src, uint8_t* dst, uint64_t count);
