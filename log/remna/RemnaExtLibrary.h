#pragma once
// The opened extension file; closed again when this object goes.

#include <string>

namespace Draxen {
namespace Internal {

class RemnaExtLibrary {
public:
    // Opens with immediate binding; throws remna_ext_loading_error.
    explicit RemnaExtLibrary(std::string path);
    ~RemnaExtLibrary();
    RemnaExtLibrary(const RemnaExtLibrary&) = delete;
    RemnaExtLibrary& operator=(const RemnaExtLibrary&) = delete;

    // Throws missing_remna_ext_symbol.
    void* getSymbol(const char* name) const;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    void* m_handle = nullptr;
};

}  // namespace Internal
}  // namespace Draxen
