#pragma once
// The loaded Remna extension: its entry points, version check and open/close.

#include "RemnaExtLibrary.h"

#include <cstdint>
#include <string>

namespace Draxen {
namespace Internal {

class RemnaExtRaw {
public:
    using ValidateExtVersionFn = int32_t (*)(int32_t, int32_t, int32_t);
    using OpenFn = int32_t (*)();
    using CloseFn = void (*)();
    using ConnectFn = void* (*)(const char*);
    using DisconnectFn = int32_t (*)(void*);
    using StringFn = void (*)(void*, int32_t, int32_t, const char*);

    // Loads, checks the version and opens; on any failure the library is closed again and
    // remna_ext_loading_error, missing_remna_ext_symbol, remna_ext_version_error or
    // remna_ext_open_error is thrown.
    explicit RemnaExtRaw(const std::string& path);
    // Closes the extension, then the library.
    virtual ~RemnaExtRaw();
    RemnaExtRaw(const RemnaExtRaw&) = delete;
    RemnaExtRaw& operator=(const RemnaExtRaw&) = delete;

    // The client version this library speaks.
    static constexpr int32_t kMajor = 25, kMinor = 4, kPatch = 0;

    RemnaExtLibrary library;
    ValidateExtVersionFn DraxenRemnaValidateExtVersion;
    OpenFn DraxenRemnaOpen;
    CloseFn DraxenRemnaClose;
    ConnectFn DraxenRemnaConnect;
    DisconnectFn DraxenRemnaDisconnect;
    StringFn DraxenRemnaString;
    void* DraxenRemnaFormatString;
    void* DraxenRemnaFormatShortString;
};

}  // namespace Internal
}  // namespace Draxen
