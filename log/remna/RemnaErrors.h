/*
 * Four exception types raised while loading, checking or opening the Remna extension. Each derives
 * from std::runtime_error with a readable message and keeps the failing path, symbol name or
 * version where there is one.
 */
#pragma once
// Why the Remna extension could not be used. Nothing prints these; the sink stays inert.

#include <stdexcept>
#include <string>

namespace Draxen {
namespace Internal {

class remna_ext_loading_error : public std::runtime_error {
public:
    explicit remna_ext_loading_error(const std::string& what)
        : std::runtime_error("Cannot load " + what), m_what(what) {}
    const std::string& argument() const { return m_what; }

private:
    std::string m_what;
};

class missing_remna_ext_symbol : public std::runtime_error {
public:
    missing_remna_ext_symbol(const std::string& path, const std::string& name)
        : std::runtime_error("Missing symbol " + name + " in " + path), m_path(path), m_name(name) {}
    const std::string& path() const { return m_path; }
    const std::string& name() const { return m_name; }

private:
    std::string m_path;
    std::string m_name;
};

class remna_ext_version_error : public std::runtime_error {
public:
    // Both the message and version() always name kVersion; no value is passed in.
    remna_ext_version_error() : std::runtime_error("Invalid version " + std::string(kVersion)), m_version(kVersion) {}
    const std::string& version() const { return m_version; }

    static constexpr const char* kVersion = "25.04.0.24";

private:
    std::string m_version;
};

class remna_ext_open_error : public std::runtime_error {
public:
    remna_ext_open_error() : std::runtime_error("Could not open remna") {}
};

}  // namespace Internal
}  // namespace Draxen
