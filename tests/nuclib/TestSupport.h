/*
 * TempDir makes a uniquely named folder under TMPDIR, or under /tmp when that is unset or empty,
 * and removes the folder and its contents when destroyed. The free functions read, write and probe
 * whole files in binary mode. OwnedFrame fills a KstNUCFrame whose imageData points into the
 * vector it owns.
 */
#pragma once
// Temporary folders, file contents and frames for the library's tests.

#include "include/KstNUC.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/nuclib.XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated
        // copy of the pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        m_path = mkdtemp(buffer.data());
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A frame whose buffer is owned by the test (not by the library).
struct OwnedFrame {
    std::vector<uint8_t> storage;
    KstNUCFrame frame{};

    OwnedFrame(uint32_t width, uint32_t height, uint32_t pixelFormat)
    {
        const uint32_t bytes = pixelFormat == KstNUCPixelFormatMono8 ? 1 : 2;
        // Storage is 8 bytes longer than the bufferSize the frame reports, and its size is taken
        // in 64 bits: a 3x1 Mono12 frame gets 6 bytes of frame and 14 of storage.
        storage.assign(uint64_t{bytes} * width * height + 8, 0);
        frame = KstNUCFrame{pixelFormat, storage.data(), bytes * width * height, width, height, 0};
    }
    uint16_t* words() { return reinterpret_cast<uint16_t*>(storage.data()); }
    uint8_t* bytes() { return storage.data(); }
};
