// The run's random numbers are part of what a replay plays again: these pin the
// sequence and its mappings, so a change to either fails here before it breaks every
// stored replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "engine/core/Random.h"
#include "engine/core/RandomStream.h"

using engine::Random;
using engine::RandomStream;

TEST(RandomStreamTest, FirstOutputsArePinned) {
    // Seed 42 on stream 54 is PCG32's own published check: an independent proof that
    // the step, the output function and the seeding are the generator's.
    RandomStream reference(42, 54);
    const std::array<uint32_t, 6> published = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t want : published) EXPECT_EQ(reference.Next(), want);

    // Our default stream and both mappings, as the game draws them.
    RandomStream ints(7);
    const std::array<int, 8> rotations = {355, 339, 351, 341, 355, 333, 343, 348};
    for (int want : rotations) EXPECT_EQ(ints.Range(331, 361), want);
    RandomStream floats(7);
    const std::array<float, 4> offsets = {3.23437572f, -2.31106806f, 1.7585057f, -1.64016068f};
    for (float want : offsets) EXPECT_EQ(floats.Range(-5.0f, 5.0f), want);
}

TEST(RandomStreamTest, SeedsAndStreamsRepeatAndDiffer) {
    RandomStream a(123), b(123), otherSeed(124), otherStream(123, 9);
    bool seedDiffers = false, streamDiffers = false;
    for (int i = 0; i < 32; ++i) {
        const uint32_t v = a.Next();
        EXPECT_EQ(b.Next(), v);
        seedDiffers = seedDiffers || otherSeed.Next() != v;
        streamDiffers = streamDiffers || otherStream.Next() != v;
    }
    EXPECT_TRUE(seedDiffers);
    EXPECT_TRUE(streamDiffers);
    a.Seed(123);
    EXPECT_EQ(a, RandomStream(123));
}

TEST(RandomStreamTest, WholeNumbersStayInRangeAndComeEvenly) {
    struct Case {
        int min, max;
    };
    // A tiny span, the notes' tilt, a span that needs the rejection step (3 x 2^30
    // does not divide 2^32, so a quarter of all draws are refused), and the widest.
    const Case cases[] = {{0, 3}, {-10, 10}, {INT_MIN, 1 << 30}, {INT_MIN, INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << ")");
        RandomStream r(1);
        for (int i = 0; i < 10000; ++i) {
            const int v = r.Range(c.min, c.max);
            EXPECT_GE(v, c.min);
            EXPECT_LT(v, c.max);
        }
    }
    RandomStream r(5);
    std::array<int, 3> counts{};
    for (int i = 0; i < 30000; ++i) ++counts[static_cast<size_t>(r.Range(0, 3))];
    for (int n : counts) EXPECT_NEAR(n, 10000, 400);  // about 4.5 standard deviations

    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(RandomStreamTest, FloatsStayInTheirInterval) {
    RandomStream r(9);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const float v = r.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        const float w = r.Range(0.0f, 0.3f);
        ASSERT_GE(w, 0.0f);
        ASSERT_LE(w, 0.3f);
    }
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
    EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
}

TEST(RandomStreamTest, TheProcessStreamIsOneOfThem) {
    Random::Seed(42);
    RandomStream same(42);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Random::Range(0, 100), same.Range(0, 100));
    const std::vector<int> empty;
    EXPECT_THROW(RandomStream().Pick(empty), std::invalid_argument);
}
