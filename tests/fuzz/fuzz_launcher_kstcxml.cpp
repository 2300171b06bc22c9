// The camera system's settings file "bin/KstC.xml", as the launcher reads it for the folders of
// the transport-layer files.

#include "CtiSearchDirs.h"
#include "fuzz_support.h"

#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::filesystem::create_directories(fuzz::scratchDir() + "/root/bin");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeInput("root/bin/KstC.xml", data, size);
    ctiSearchDirsFromKstCXml(QString::fromStdString(fuzz::scratchDir() + "/root"));
    return 0;
}
