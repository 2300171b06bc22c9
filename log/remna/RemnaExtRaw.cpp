/*
 * Loads the extension, resolves its entry points into members, checks the client version and opens
 * it. The members are initialised in declaration order, so the library is open before any lookup
 * runs.
 */
#include "RemnaExtRaw.h"

#include "RemnaErrors.h"

namespace Draxen {
namespace Internal {

namespace {
template <typename Fn>
Fn symbol(const RemnaExtLibrary& library, const char* name)
{
    return reinterpret_cast<Fn>(library.getSymbol(name));
}
}  // namespace

// A throw after `library` is built runs its destructor, which closes the file again.
RemnaExtRaw::RemnaExtRaw(const std::string& path)
    : library(path)
    , DraxenRemnaValidateExtVersion(symbol<ValidateExtVersionFn>(library, "DraxenRemnaValidateExtVersion"))
    , DraxenRemnaOpen(symbol<OpenFn>(library, "DraxenRemnaOpen"))
    , DraxenRemnaClose(symbol<CloseFn>(library, "DraxenRemnaClose"))
    , DraxenRemnaConnect(symbol<ConnectFn>(library, "DraxenRemnaConnect"))
    , DraxenRemnaDisconnect(symbol<DisconnectFn>(library, "DraxenRemnaDisconnect"))
    , DraxenRemnaString(symbol<StringFn>(library, "DraxenRemnaString"))
    , DraxenRemnaFormatString(library.getSymbol("DraxenRemnaFormatString"))
    , DraxenRemnaFormatShortString(library.getSymbol("DraxenRemnaFormatShortString"))
{
    // A throw from the body skips this class's destructor, so DraxenRemnaClose is called only for
    // an extension that opened. The library member still closes the file.
    if (DraxenRemnaValidateExtVersion(kMajor, kMinor, kPatch) == 0)
        throw remna_ext_version_error();
    if (DraxenRemnaOpen() == 0)
        throw remna_ext_open_error();
}

RemnaExtRaw::~RemnaExtRaw() { DraxenRemnaClose(); }

}  // namespace Internal
}  // namespace Draxen
