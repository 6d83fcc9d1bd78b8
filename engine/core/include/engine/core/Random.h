// engine/core Random: the one seedable random generator of the process
// (xoshiro256**, so a seed gives the same run on every machine).
#pragma once
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace engine {

class Random {
public:
    static void Seed(uint64_t seed);
    static uint64_t Next();
    // Whole number in [minInclusive, maxExclusive); min when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Float in [min, max].
    static float Range(float min, float max);
    static float Value();  // [0, 1]

    template <class T>
    static const T& Pick(const std::vector<T>& list) {
        if (list.empty()) throw std::invalid_argument("Random::Pick on an empty list");
        return list[static_cast<size_t>(Range(0, static_cast<int>(list.size())))];
    }
};

}  // namespace engine
