// engine/core RandomStream: a random generator whose every number we own. The same seed
// gives the same sequence on every machine, with every compiler and standard library
// (the browser build's too), because nothing here comes from <random>: the generator,
// the whole-number mapping and the float mapping are all written out below. A replay
// records a seed and plays the run again from it, so this sequence is part of the
// replay format: changing any step here changes what old replays re-judge to.
// Depends on the standard library only.
//
// The generator is PCG32 (the XSH-RR output of a 64-bit linear congruential state):
//   state' = state * 6364136223846793005 + increment          (mod 2^64, increment odd)
//   out    = rotr32(uint32((old ^ (old >> 18)) >> 27), old >> 59)
// A seed picks the starting state and a stream number picks the increment, so two
// streams seeded alike (the run's and the scenery's) never share their numbers.
//
// Mappings:
//   Range(min, maxExclusive)  whole numbers, unbiased: the 32x32-bit product's high
//                             half, with the few low results that would favour some
//                             values drawn again (multiply-and-reject)
//   Value()                   the top 24 bits over 2^24: a float in [0, 1), exact
//   Range(min, max)           one fused multiply-add, (max - min) x Value() + min, so
//                             no compiler can round it two ways
#pragma once
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace engine {

class RandomStream {
public:
    // The stream a seed alone picks.
    static constexpr uint64_t kDefaultStream = 0xda3e39cb94b95bdbull;

    explicit RandomStream(uint64_t seed = 0, uint64_t stream = kDefaultStream) { Seed(seed, stream); }

    void Seed(uint64_t seed, uint64_t stream = kDefaultStream);
    uint32_t Next();
    // Whole number in [minInclusive, maxExclusive); min when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    float Value();  // [0, 1)
    // Float in [min, max].
    float Range(float min, float max);

    template <class T>
    const T& Pick(const std::vector<T>& list) {
        if (list.empty()) throw std::invalid_argument("RandomStream::Pick on an empty list");
        return list[static_cast<size_t>(Range(0, static_cast<int>(list.size())))];
    }

    // The whole state, for tests and for saving a stream part-way.
    uint64_t state() const { return state_; }
    uint64_t increment() const { return increment_; }
    bool operator==(const RandomStream&) const = default;

private:
    uint64_t state_ = 0;
    uint64_t increment_ = 1;
};

}  // namespace engine
