/*
 * Owns one dlopen handle for the extension and looks up its symbols, turning each failure into a
 * typed exception.
 */
#include "RemnaExtLibrary.h"

#include "RemnaErrors.h"

#include <dlfcn.h>

namespace Draxen {
namespace Internal {

RemnaExtLibrary::RemnaExtLibrary(std::string path) : m_path(std::move(path))
{
    m_handle = dlopen(m_path.c_str(), RTLD_NOW);
    if (!m_handle) {
        const char* error = dlerror();
        throw remna_ext_loading_error(error ? m_path + ", " + error : m_path);
    }
}

RemnaExtLibrary::~RemnaExtLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

void* RemnaExtLibrary::getSymbol(const char* name) const
{
    // Clearing any pending error first lets the dlerror() after dlsym tell a failed lookup from a
    // stale one.
    dlerror();
    void* symbol = dlsym(m_handle, name);
    if (!symbol || dlerror())
        throw missing_remna_ext_symbol(m_path, name);
    return symbol;
}

}  // namespace Internal
}  // namespace Draxen
