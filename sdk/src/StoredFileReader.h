#pragma once
// A stored camera file opened for reading, read chunk by chunk. It reads the file as it was when
// opened: stored files are only ever replaced (written beside and renamed) or removed, never
// changed in place, and the open descriptor keeps the old file.
#include <cstdint>
#include <string>
#include <vector>

namespace kstsim {

class StoredFileReader {
public:
    StoredFileReader() = default;
    ~StoredFileReader();
    StoredFileReader(StoredFileReader&& other) noexcept;
    StoredFileReader& operator=(StoredFileReader&& other) noexcept;
    StoredFileReader(const StoredFileReader&) = delete;
    StoredFileReader& operator=(const StoredFileReader&) = delete;

    bool open(const std::string& path);
    uint64_t size() const { return m_size; }
    // Up to `n` bytes from `offset` (fewer at the end of the file).
    bool read(uint64_t offset, uint64_t n, std::vector<uint8_t>& bytes) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

}  // namespace kstsim
