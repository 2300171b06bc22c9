#pragma once
// Append-only byte buffer in which the correction-file writers lay out their files.

#include <cstdint>
#include <vector>

namespace CRV {
namespace DPC {

class DataHelper {
public:
    using Bytes = std::vector<uint8_t>;

    explicit DataHelper(bool bigEndian);
    DataHelper(const Bytes& initial, bool bigEndian);

    void pushBack8(uint8_t value);
    void pushBack16(uint16_t value);
    void pushBack32(uint32_t value);
    void pushBack64(uint64_t value);
    void append(const Bytes& bytes);
    void append(const Bytes& bytes, Bytes::const_iterator begin, Bytes::const_iterator end);

    uint64_t getSize() const;
    Bytes getData() const;

    // Unchecked: the caller keeps offset plus width within the content. Read in the
    // buffer's own byte order.
    uint8_t read8(uint32_t offset) const;
    uint16_t read16(uint32_t offset) const;
    uint32_t read32(uint32_t offset) const;
    uint64_t read64(uint32_t offset) const;

private:
    void pushBack(uint64_t value, unsigned bytes);
    uint64_t read(uint32_t offset, unsigned bytes) const;

    Bytes content;
    bool bigEndian;
};

}  // namespace DPC
}  // namespace CRV
