#include "engine/core/RandomStream.h"

#include <cmath>

namespace engine {
namespace {

// The multiplier of the 64-bit linear congruential step: the one PCG's authors chose
// for its spectral figures; any other value gives another (and worse) sequence.
constexpr uint64_t kMultiplier = 6364136223846793005ull;

uint32_t RotateRight(uint32_t x, uint32_t r) { return (x >> r) | (x << ((32 - r) & 31)); }

}  // namespace

void RandomStream::Seed(uint64_t seed, uint64_t stream) {
    // PCG's own seeding: the increment from the stream (made odd), one step from 0, the
    // seed added, one more step; so seeds 0 and 1 start far apart.
    state_ = 0;
    increment_ = (stream << 1) | 1u;
    Next();
    state_ += seed;
    Next();
}

uint32_t RandomStream::Next() {
    const uint64_t old = state_;
    state_ = old * kMultiplier + increment_;
    const auto xorShifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    return RotateRight(xorShifted, static_cast<uint32_t>(old >> 59));
}

int RandomStream::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // At most 2^32 - 1 values between two ints: the span fits 32 bits.
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    uint64_t m = static_cast<uint64_t>(Next()) * span;
    auto low = static_cast<uint32_t>(m);
    if (low < span) {
        // 2^32 mod span low results would make the first values one more likely.
        const uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            m = static_cast<uint64_t>(Next()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(minInclusive + static_cast<int64_t>(m >> 32));
}

float RandomStream::Value() {
    // 24 bits fill a float's mantissa: every value k / 2^24 is exact.
    return static_cast<float>(Next() >> 8) * 0x1p-24f;
}

float RandomStream::Range(float min, float max) { return std::fma(max - min, Value(), min); }

}  // namespace engine
