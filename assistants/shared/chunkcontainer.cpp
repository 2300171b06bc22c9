/*
 * Writes and reads the chunk container's framing. The builder writes the header with placeholder
 * fields and records where each chunk starts, so that chunk's size field can be patched when the
 * next chunk begins or finish runs. finish then patches the total size and the checksum.
 * readChunkContainer walks the chunk headers back to back and checks that they exactly fill the
 * declared size. containerWordSum gives the sum that a sealed container's checksum brings to zero.
 */
#include "chunkcontainer.h"

#include <cstring>

uint32_t readContainerU32(const unsigned char* p)
{
    // Little-endian whatever the host's byte order; `p` needs four readable bytes.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

ContainerFault readChunkContainer(const unsigned char* bytes, size_t size,
                                  std::vector<ChunkInfo>& chunks)
{
    chunks.clear();
    if (!bytes || size < kChunkContainerHeaderSize
        || readContainerU32(bytes) != kChunkContainerMagic)
        return ContainerFault::NotAContainer;
    // The 32-bit field is compared with the real byte count, so a buffer of 4 GiB or more never
    // matches.
    if (readContainerU32(bytes + 4) != size)
        return ContainerFault::SizeMismatch;
    size_t offset = kChunkContainerHeaderSize;
    while (offset < size) {
        // Fewer than 8 bytes left cannot hold a chunk header.
        if (size - offset < kChunkHeaderSize)
            return ContainerFault::SizeMismatch;
        const size_t chunkSize = readContainerU32(bytes + offset + 4);
        // A size below 8 would not carry offset past the header (0 would never move it), and one
        // past the end would overrun the buffer.
        if (chunkSize < kChunkHeaderSize || chunkSize > size - offset)
            return ContainerFault::SizeMismatch;
        chunks.push_back({readContainerU32(bytes + offset), offset, chunkSize});
        offset += chunkSize;
    }
    return ContainerFault::None;
}

uint32_t containerWordSum(const unsigned char* bytes, size_t size)
{
    if (!bytes)
        return 0;
    uint32_t sum = 0;
    const size_t words = size / 4;
    for (size_t i = 0; i < words; ++i)
        sum += readContainerU32(bytes + 4 * i);
    uint32_t tail = 0;
    // For example, the 6 bytes 01 02 03 04 05 06 give the word 0x04030201 plus the tail 0x0605.
    for (size_t i = 4 * words, shift = 0; i < size; ++i, shift += 8)
        tail |= uint32_t(bytes[i]) << shift;
    return sum + tail;
}

uint32_t containerWordSum(const std::vector<unsigned char>& bytes)
{
    return containerWordSum(bytes.data(), bytes.size());
}

ChunkContainerBuilder::ChunkContainerBuilder(size_t expectedSize)
{
    // At least the header's 12 bytes are reserved.
    bytes.reserve(expectedSize > kChunkContainerHeaderSize ? expectedSize
                                                           : kChunkContainerHeaderSize);
    appendU32(kChunkContainerMagic);
    appendU32(0); // total size
    appendU32(0); // checksum
}

void ChunkContainerBuilder::beginChunk(vx3_chunk_id_t id)
{
    // Any open chunk gets its size before the new one starts.
    closeChunk();
    chunkStart = bytes.size();
    chunkOpen = true;
    appendU32(id);
    appendU32(0); // chunk size, filled in when the chunk ends
}

void ChunkContainerBuilder::appendU32(uint32_t value)
{
    const unsigned char le[4] = {static_cast<unsigned char>(value),
                                 static_cast<unsigned char>(value >> 8),
                                 static_cast<unsigned char>(value >> 16),
                                 static_cast<unsigned char>(value >> 24)};
    bytes.insert(bytes.end(), le, le + 4);
}

void ChunkContainerBuilder::appendU16(uint16_t value)
{
    bytes.push_back(static_cast<unsigned char>(value));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
}

void ChunkContainerBuilder::appendU16Words(const uint16_t* words, size_t count)
{
    const size_t start = bytes.size();
    bytes.resize(start + 2 * count);
    unsigned char* out = bytes.data() + start;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Skipped for zero, so a null `words` with count 0 never reaches memcpy.
    if (count > 0)
        std::memcpy(out, words, 2 * count); // already little-endian
    // On little-endian hosts the byte loop below is not reached.
    return;
#endif
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<unsigned char>(words[i]);
        out[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
    }
}

void ChunkContainerBuilder::appendU32Words(const uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        appendU32(words[i]);
}

void ChunkContainerBuilder::appendZeros(size_t count)
{
    bytes.resize(bytes.size() + count, 0);
}

void ChunkContainerBuilder::closeChunk()
{
    if (!chunkOpen)
        return;
    // Measured from the chunk's id field to the current end, header included.
    putU32(chunkStart + 4, static_cast<uint32_t>(bytes.size() - chunkStart));
    chunkOpen = false;
}

void ChunkContainerBuilder::putU32(size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

std::vector<unsigned char> ChunkContainerBuilder::finish(bool sealed)
{
    closeChunk();
    putU32(4, static_cast<uint32_t>(bytes.size()));
    // The checksum is zeroed before summing, so the sum covers only the other words. For example,
    // if they sum to 5, the seal is 0xFFFFFFFB and all words then add to 0.
    putU32(kChunkContainerChecksumOffset, 0);
    if (sealed)
        putU32(kChunkContainerChecksumOffset, 0u - containerWordSum(bytes));
    std::vector<unsigned char> result;
    // The buffer is handed over, leaving the builder's vector empty.
    result.swap(bytes);
    return result;
}
