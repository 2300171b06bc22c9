#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The vx3 chunk container in which the assistants hand correction data to a camera:
// little-endian u32 magic, u32 total size, u32 checksum, then chunks of u32 id, u32 size
// (including these 8 bytes) and payload, back to back. Shared by the NUC and the defect pixel
// assistants.

using vx3_chunk_id_t = uint32_t;

constexpr uint32_t kChunkContainerMagic = 0x1F56ADFCu;
constexpr size_t kChunkContainerHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kChunkContainerChecksumOffset = 8;

// Wrapping 32-bit sum of the little-endian u32 words of `bytes`; 1 to 3 trailing bytes count
// as one little-endian value of that many bytes.
uint32_t containerWordSum(const unsigned char* bytes, size_t size);
uint32_t containerWordSum(const std::vector<unsigned char>& bytes);

// One chunk of a container read back: its id, where its header starts and its size including
// the 8 header bytes.
struct ChunkInfo
{
    vx3_chunk_id_t id = 0;
    size_t offset = 0;
    size_t size = 0;
};

enum class ContainerFault
{
    None,
    NotAContainer, // shorter than the header, or another magic
    SizeMismatch,  // the total size field is not the byte count, or the chunk sizes do not
                   // fill the rest exactly
};

// Reads the framing of a container of `size` bytes into `chunks`; the checksum is left to the
// caller, as sealed and unsealed containers differ there.
ContainerFault readChunkContainer(const unsigned char* bytes, size_t size,
                                  std::vector<ChunkInfo>& chunks);
uint32_t readContainerU32(const unsigned char* bytes);

// Builds one container in memory: open chunks one after the other, append their payload,
// then finish with or without the checksum seal.
class ChunkContainerBuilder
{
public:
    explicit ChunkContainerBuilder(size_t expectedSize = 0);

    // Starts a new chunk (and ends the one before).
    void beginChunk(vx3_chunk_id_t id);
    void appendU32(uint32_t value);
    void appendU16(uint16_t value);
    void appendU16Words(const uint16_t* words, size_t count);
    void appendU32Words(const uint32_t* words, size_t count);
    void appendZeros(size_t count);

    // Fills in the total size and the chunk sizes. A sealed container carries the two's
    // complement of its word sum as checksum, so that all its words sum to 0; an unsealed one
    // carries 0 there.
    std::vector<unsigned char> finish(bool sealed);

private:
    void closeChunk();
    void putU32(size_t offset, uint32_t value);

    std::vector<unsigned char> bytes;
    size_t chunkStart = 0;
    bool chunkOpen = false;
};
