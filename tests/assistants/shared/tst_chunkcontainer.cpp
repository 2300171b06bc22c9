#include "chunkcontainer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
uint32_t u32At(const std::vector<unsigned char>& b, size_t offset)
{
    return uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 | uint32_t(b[offset + 2]) << 16
        | uint32_t(b[offset + 3]) << 24;
}
} // namespace

TEST(ContainerWordSum, AddsLittleEndianWordsAndTheRemainderAsOneValue)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        uint32_t sum;
    };
    const Case cases[] = {
        {{}, 0},
        {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0}, 0x00000001}, // wraps around
        {{0, 0, 0, 0, 0x34}, 0x34},                            // 1-byte remainder
        {{0, 0, 0, 0, 0x34, 0x12}, 0x1234},                    // 16-bit remainder
        {{0, 0, 0, 0, 0x56, 0x34, 0x12}, 0x123456},            // 24-bit remainder
    };
    for (const Case& c : cases)
        EXPECT_EQ(containerWordSum(c.bytes), c.sum);
}

// The defect pixel assistant frames its defect maps with the same builder.
TEST(ChunkContainerBuilder, FramesADefectMapAsTheDefectAssistantWritesIt)
{
    ChunkContainerBuilder builder;
    builder.beginChunk(4100);
    const uint32_t payload[] = {1280, 1310720, 0, 10, 20, 30, 40};
    builder.appendU32Words(payload, 7);
    const auto b = builder.finish(true);
    ASSERT_EQ(b.size(), 48u);
    EXPECT_EQ(u32At(b, 4), 48u);
    EXPECT_EQ(u32At(b, 8), 0xE0953C48u);
    EXPECT_EQ(u32At(b, 12), 4100u);
    EXPECT_EQ(u32At(b, 16), 36u);
    EXPECT_EQ(containerWordSum(b), 0u);
}

TEST(ChunkContainerBuilder, AnEmptyContainerIsTheHeaderAlone)
{
    const auto sealed = ChunkContainerBuilder().finish(true);
    ASSERT_EQ(sealed.size(), 12u);
    EXPECT_EQ(u32At(sealed, 4), 12u);
    EXPECT_EQ(containerWordSum(sealed), 0u);
    const auto open = ChunkContainerBuilder().finish(false);
    EXPECT_EQ(u32At(open, 8), 0u);
}

