/*
 * Draws pseudo-random numbers from one process-wide xoshiro256** state, which Seed fills through
 * SplitMix and Next advances. Range and Value draw through Next, so the same seed and order of
 * calls repeat the same sequence.
 */
#include "engine/core/Random.h"

namespace engine {
namespace {

uint64_t gState[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0x2545F4914F6CDD1Dull};

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t SplitMix(uint64_t& s) {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void Random::Seed(uint64_t seed) {
    for (auto& s : gState) s = SplitMix(seed);
}

uint64_t Random::Next() {
    uint64_t result = Rotl(gState[1] * 5, 7) * 9;
    uint64_t t = gState[1] << 17;
    gState[2] ^= gState[0];
    gState[3] ^= gState[1];
    gState[1] ^= gState[2];
    gState[0] ^= gState[3];
    gState[2] ^= t;
    gState[3] = Rotl(gState[3], 45);
    return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widening to 64 bits first keeps a range such as INT_MIN to INT_MAX from overflowing. With 10
    // and 14 the span is 4; a draw of 2^63 gives r = 2, so the result is 12.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Multiply-shift keeps the pick unbiased enough for game use and branch-free.
    uint64_t r = static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * span) >> 64);
    return static_cast<int>(minInclusive + static_cast<int64_t>(r));
}

// The top 24 bits give 0 to 16777215, so both 0 and 1 can come out.
float Random::Value() { return static_cast<float>((Next() >> 40) * (1.0 / 16777215.0)); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

}  // namespace engine
