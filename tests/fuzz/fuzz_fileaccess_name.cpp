// Device file names as the camera reports them, through the file access assistant's check.

#include "devicefilename.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzDeviceFileName(data, size);
}
