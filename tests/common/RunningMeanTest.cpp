/*
 * Checks a running mean of images kept as an integer mean plus a per-pixel remainder, updated row
 * by row as images are added or removed. A plain 64-bit sum per pixel serves as the reference.
 * After each sequence, every pixel's mean must equal the floored quotient, its remainder the
 * modulus, and its float fraction the float quotient. The other tests cover a hand-worked case,
 * counts above 65535, removals that push a pixel out of range, and how `prepare` holds its size.
 */
#include <runningmean.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A set of single-row images summed plainly, one pixel at a time, as the reference.
struct Reference
{
    std::vector<int64_t> sums;
    uint32_t count = 0;

    explicit Reference(size_t pixels) : sums(pixels, 0) {}
    void step(const std::vector<int32_t>& contribution, int sign)
    {
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += contribution[i];
        // A sign of -1 lowers the count by one, so a removal is passed as a negated image with
        // sign -1.
        count = uint32_t(int64_t(count) + sign);
    }
};

// Runs one step on `mean` through the rows of an image `width` pixels wide.
template <typename Mean>
void step(Rovik::RunningMean& running, std::vector<Mean>& mean, const std::vector<int32_t>& contribution,
          uint32_t width, uint32_t previous, uint32_t count, std::vector<float>* fractions = nullptr)
{
    // `prepare` receives the whole image size and the new count before any row is updated.
    // `previous` is the count before this step, and `count` is the count after it.
    ASSERT_TRUE(running.prepare(mean.size(), count));
    // Each row starts `width` pixels after the last, so the image size must be a multiple of
    // `width`.
    for (size_t row = 0; row < mean.size(); row += width) {
        running.updateRow(row, mean.data() + row, contribution.data() + row, width, previous, count);
        if (fractions)
            running.fractionRow(row, mean.data() + row, width, count, fractions->data() + row);
    }
}

template <typename Mean>
void expectMatches(const Rovik::RunningMean& running, const std::vector<Mean>& mean,
                   const Reference& reference, const std::vector<float>& fractions)
{
    for (size_t i = 0; i < mean.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pixel " << i << " count " << reference.count);
        ASSERT_EQ(int64_t(mean[i]), reference.sums[i] / reference.count);
        ASSERT_EQ(int64_t(running.remainderAt(i)), reference.sums[i] % reference.count);
        // The float fraction must match exactly, with no tolerance.
        ASSERT_EQ(fractions[i], float(reference.sums[i]) / float(reference.count));
    }
}

// Random images go in and some come out again, past the counts where the remainders widen.
template <typename Mean>
void randomSet(uint32_t images, uint32_t removed, int top, unsigned seed)
{
    const uint32_t width = 7, height = 3;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, top);
    Rovik::RunningMean running;
    std::vector<Mean> mean(width * height, 0);
    std::vector<float> fractions(mean.size());
    Reference reference(mean.size());
    std::vector<std::vector<int32_t>> held;
    for (uint32_t k = 0; k < images; ++k) {
        std::vector<int32_t> image(mean.size());
        for (auto& v : image)
            v = value(rng);
        step(running, mean, image, width, k, k + 1, &fractions);
        reference.step(image, +1);
        held.push_back(image);
    }
    expectMatches(running, mean, reference, fractions);
    for (uint32_t k = 0; k < removed; ++k) {
        // Removal picks index k*7 modulo the images still held. With 24 held, k=1 removes index 7.
        std::vector<int32_t> out = held[k * 7 % held.size()];
        held.erase(held.begin() + k * 7 % held.size());
        for (auto& v : out)
            v = -v;
        const uint32_t count = uint32_t(held.size());
        // After a removal the count drops from count+1 to count.
        step(running, mean, out, width, count + 1, count, &fractions);
        reference.step(out, -1);
    }
    expectMatches(running, mean, reference, fractions);
}

} // namespace

TEST(RunningMean, RandomSetsMatchThePlainSums)
{
    randomSet<uint8_t>(1, 0, 255, 1);
    randomSet<uint8_t>(24, 17, 255, 2);
    randomSet<uint8_t>(256, 0, 255, 3);
    randomSet<uint8_t>(300, 60, 255, 4); // one byte, then two, then back below 256
    randomSet<uint16_t>(40, 11, 65535, 5);
    randomSet<uint16_t>(600, 350, 65535, 6);
}

TEST(RunningMean, GreyLevelsAddedAndOneTakenOut)
{
    // 10, 11 and 11: mean 10, remainder 2; without the 10: mean 11, remainder 0.
    Rovik::RunningMean running;
    // The 99s show that a first step with `previous` 0 does not use what the mean held before.
    std::vector<uint8_t> mean(4, 99);
    uint32_t count = 0;
    for (int v : {10, 11, 11}) {
        step(running, mean, std::vector<int32_t>(4, v), 4, count, count + 1);
        ++count;
    }
    EXPECT_EQ(mean, std::vector<uint8_t>(4, 10));
    EXPECT_EQ(running.remainderAt(3), 2u);
    step(running, mean, std::vector<int32_t>(4, -10), 4, 3, 2);
    EXPECT_EQ(mean, std::vector<uint8_t>(4, 11));
    EXPECT_EQ(running.remainderAt(3), 0u);
}

TEST(RunningMean, StaysExactBeyondTheNarrowCounts)
{
    const struct {
        uint32_t count;
        int top;
    } cases[] = {{300, 255}, {70000, 255}, {40000, 65535}, {70000, 65535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Rovik::RunningMean running;
        std::vector<uint16_t> mean(1, 0);
        // At 70000 images the count is above 65535.
        for (uint32_t k = 0; k < c.count; ++k)
            step(running, mean, {c.top}, 1, k, k + 1);
        // One more a level lower: sum = top * (count + 1) - 1, mean top - 1, remainder count.
        step(running, mean, {c.top - 1}, 1, c.count, c.count + 1);
        EXPECT_EQ(int(mean[0]), c.top - 1);
        EXPECT_EQ(running.remainderAt(0), c.count);
        step(running, mean, {-(c.top - 1)}, 1, c.count + 1, c.count);
        EXPECT_EQ(int(mean[0]), c.top);
        EXPECT_EQ(running.remainderAt(0), 0u);
    }
}

TEST(RunningMean, TakingOutAnImageNeverHeldStaysInRange)
{
    Rovik::RunningMean running;
    std::vector<uint8_t> mean(2, 0);
    for (uint32_t k = 0; k < 3; ++k)
        step(running, mean, {10, 255}, 2, k, k + 1);
    // Pixel 0 goes to 30-255 = -225 and is held at 0 with remainder 0. Pixel 1 goes to 765/2 = 382
    // and is held at 255.
    step(running, mean, {-255, 0}, 2, 3, 2); // below zero, and above 255
    EXPECT_EQ(mean[0], 0);
    EXPECT_EQ(running.remainderAt(0), 0u);
    EXPECT_EQ(mean[1], 255);
}

TEST(RunningMean, PrepareKeepsTheSizeItWasGiven)
{
    Rovik::RunningMean running;
    EXPECT_EQ(running.size(), 0u);
    ASSERT_TRUE(running.prepare(6, 1));
    // While a size is held, a different size is refused and the held one stays.
    EXPECT_FALSE(running.prepare(7, 2));
    EXPECT_EQ(running.size(), 6u);
    running.clear();
    EXPECT_EQ(running.size(), 0u);
    EXPECT_EQ(running.remainderAt(0), 0u);
    // After `clear`, a new size is accepted.
    EXPECT_TRUE(running.prepare(7, 1));
}
