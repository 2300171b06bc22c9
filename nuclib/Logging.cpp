/*
 * Finds the library's own file through dladdr, derives the XML logging configuration beside it,
 * configures logging from it and announces the version.
 */
#include "Logging.h"

#include "log/Configure.h"
#include "log/LogError.h"
#include "log/Message.h"

#include <boost/filesystem/path.hpp>

#include <dlfcn.h>

namespace KstNUC {

std::string GetDllPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetDllPath), &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

std::string ConfigurationPathFor(const std::string& libraryPath)
{
    namespace fs = boost::filesystem;
    const fs::path library(libraryPath);
    // Every extension is dropped, including dots in the base name: /usr/lib/libnuc.so.2.3 gives
    // nuc, and my.lib.so gives my.
    fs::path stem = library.filename().stem();
    while (stem.has_extension())
        stem = stem.stem();
    std::string name = stem.string();
    if (name.compare(0, 3, "lib") == 0)
        name.erase(0, 3);
    return (library.parent_path() / name).string() + ".xml";
}

void InitializeLogging()
{
    const std::string libraryPath = GetDllPath();
    // Without a path, logging stays unconfigured, but the closing announcement is still made.
    if (libraryPath.empty()) {
        Log::internal::logErr("[KstNUC] Failed to retrieve configuration path", "");
    } else {
        const std::string configurationPath = ConfigurationPathFor(libraryPath);
        if (!Log::configure(configurationPath, kApplicationName, kVersion, kVendor))
            Log::internal::logErr("[KstNUC] Failed to configure logging, reason: ",
                                  "xmlConfigPath: '" + configurationPath + "', versionString: '" + kVersion + "'");
    }
    Log::Message("Logging", Log::Level::Info)("Version", kVersion)("Path", libraryPath)("Initializing KstNUC API");
}

}  // namespace KstNUC
