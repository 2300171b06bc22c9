/*
 * Gives the process one scratch folder, created with mkdtemp under TMPDIR (or /tmp when TMPDIR is
 * unset or empty) and removed with everything in it at exit, and writes each input into it as a
 * file whose path it returns.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fuzz {

const std::string& scratchDir()
{
    // Never destroyed: the exit handler that removes the folder still needs its name.
    static const std::string* dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* path = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/rovik-fuzz.XXXXXX");
        // mkdtemp replaces the six X's in the string's own buffer, so the string ends up holding
        // the folder's real name.
        if (!mkdtemp(path->data()))
            throw std::runtime_error("cannot create the fuzz scratch folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchDir(), ignored);
        });
        return path;
    }();
    return *dir;
}

std::string writeInput(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = scratchDir() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    // An empty input still produces an empty file; a write that falls short closes the file before
    // throwing.
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::fclose(file);
        throw std::runtime_error("cannot write " + path);
    }
    std::fclose(file);
    return path;
}

}  // namespace fuzz
