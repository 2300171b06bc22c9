/*
 * Builds a byte vector by appending fixed-width integers in the byte order chosen at construction,
 * and reads such integers back from any offset. The push and read loops share one rule that places
 * byte i of a value at a given index. Because of that shared rule, a read of a given width at an
 * offset returns what a push of that width wrote there.
 */
#include "DataHelper.h"

#include <cstddef>

namespace CRV {
namespace DPC {

DataHelper::DataHelper(bool bigEndian_) : bigEndian(bigEndian_) {}

DataHelper::DataHelper(const Bytes& initial, bool bigEndian_) : content(initial), bigEndian(bigEndian_) {}

void DataHelper::pushBack(uint64_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i) {
        // Big-endian writes the most significant byte first: pushBack16(0x1234) gives 0x12 0x34,
        // and little-endian gives 0x34 0x12.
        const unsigned byteIndex = bigEndian ? bytes - 1 - i : i;
        content.push_back(static_cast<uint8_t>((value >> (8 * byteIndex)) & 0xFF));
    }
}

uint64_t DataHelper::read(uint32_t offset, unsigned bytes) const
{
    uint64_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned byteIndex = bigEndian ? bytes - 1 - i : i;
        // The offset is widened to size_t before i is added, so offset + i cannot wrap in 32 bits.
        value |= static_cast<uint64_t>(content[static_cast<std::size_t>(offset) + i]) << (8 * byteIndex);
    }
    return value;
}

void DataHelper::pushBack8(uint8_t value) { content.push_back(value); }
void DataHelper::pushBack16(uint16_t value) { pushBack(value, 2); }
void DataHelper::pushBack32(uint32_t value) { pushBack(value, 4); }
void DataHelper::pushBack64(uint64_t value) { pushBack(value, 8); }

// Appends the whole vector without reordering its bytes, whatever the byte order.
void DataHelper::append(const Bytes& bytes) { content.insert(content.end(), bytes.begin(), bytes.end()); }

void DataHelper::append(const Bytes&, Bytes::const_iterator begin, Bytes::const_iterator end)
{
    content.insert(content.end(), begin, end);
}

uint64_t DataHelper::getSize() const { return content.size(); }
// Returns the content by value, so later appends do not change a vector already returned.
DataHelper::Bytes DataHelper::getData() const { return content; }

uint8_t DataHelper::read8(uint32_t offset) const { return static_cast<uint8_t>(read(offset, 1)); }
uint16_t DataHelper::read16(uint32_t offset) const { return static_cast<uint16_t>(read(offset, 2)); }
uint32_t DataHelper::read32(uint32_t offset) const { return static_cast<uint32_t>(read(offset, 4)); }
uint64_t DataHelper::read64(uint32_t offset) const { return read(offset, 8); }

}  // namespace DPC
}  // namespace CRV
