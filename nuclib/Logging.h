#pragma once
// Where the library finds its logging configuration.

#include <string>

namespace KstNUC {

constexpr const char* kVersion = "1.0.1";
constexpr const char* kApplicationName = "KstNUC";
constexpr const char* kVendor = "CRV";

// The file holding the library's code as the dynamic loader reports it; empty when unknown.
std::string GetDllPath();

// The configuration beside the library: its file name without "lib" and without any
// extension, plus ".xml" (/opt/app/lib/libKstNUC.so.1 gives /opt/app/lib/KstNUC.xml).
std::string ConfigurationPathFor(const std::string& libraryPath);

// Configures logging from the file beside the library and announces the library.
void InitializeLogging();

}  // namespace KstNUC
