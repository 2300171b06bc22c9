// libKstNUC's PGM reader on arbitrary file contents, read as each mono pixel format.

#include "KstNUC_Frame.h"
#include "KstNUC_ReadWriteImage.h"
#include "log/Message.h"
#include "fuzz_support.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Logging is turned off once, before any input runs.
    Log::g_LogLevel.store(static_cast<std::int32_t>(Log::Level::Off));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a path, so each input is first written to the same scratch file name.
    const std::string path = fuzz::writeInput("input.pgm", data, size);
    for (uint32_t format : {KstNUCPixelFormatMono8, KstNUCPixelFormatMono12, KstNUCPixelFormatMono16}) {
        // A new zeroed frame for each format; only a successful read is freed.
        KstNUCFrame frame{};
        if (ReadImage(path.c_str(), format, &frame) == KstNUCErrorSuccess)
            FrameFree(&frame);
    }
    return 0;
}
