#pragma once
// The bytes of a camera file while it is open for writing. The buffer doubles when it must grow,
// through realloc, which moves a large buffer by remapping its pages instead of copying them:
// a chunk written costs what the chunk costs, whatever the size of the file so far.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace kstsim {

class GrowingBytes {
public:
    GrowingBytes() = default;
    ~GrowingBytes() { std::free(m_data); }
    GrowingBytes(GrowingBytes&& other) noexcept { swap(other); }
    GrowingBytes& operator=(GrowingBytes&& other) noexcept {
        GrowingBytes moved(std::move(other));
        swap(moved);
        return *this;
    }
    GrowingBytes(const GrowingBytes&) = delete;
    GrowingBytes& operator=(const GrowingBytes&) = delete;

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

    // Writes `n` bytes at `offset`; a gap between the old end and the offset reads as zeros.
    void write(size_t offset, const uint8_t* bytes, size_t n) {
        const size_t end = offset + n;
        if (end > m_capacity) grow(end);
        if (offset > m_size) std::memset(m_data + m_size, 0, offset - m_size);
        if (n) std::memcpy(m_data + offset, bytes, n);
        m_size = std::max(m_size, end);
    }

    void assign(const std::vector<uint8_t>& bytes) {
        m_size = 0;
        write(0, bytes.data(), bytes.size());
    }

private:
    void grow(size_t needed) {
        const size_t capacity = std::max(needed, 2 * m_capacity);
        void* moved = std::realloc(m_data, capacity);
        if (!moved) throw std::bad_alloc();
        m_data = static_cast<uint8_t*>(moved);
        m_capacity = capacity;
    }

    void swap(GrowingBytes& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

}  // namespace kstsim
