#pragma once
// Little-endian words in the state files a camera keeps between processes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kstsim {

inline void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Past the end, `pos` goes beyond the blob's size and the word reads 0.
inline uint32_t getU32(const std::vector<uint8_t>& in, size_t& pos) {
    if (pos + 4 > in.size()) {
        pos = in.size() + 1;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[pos + i]) << (8 * i);
    pos += 4;
    return v;
}

}  // namespace kstsim
