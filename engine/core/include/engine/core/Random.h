// engine/core Random: the process-wide random stream, for the scenery and the menus
// (effects, interface motion, tips, skies). It is a RandomStream (RandomStream.h: a
// sequence we own, the same on every machine) behind static calls. Whatever a run's
// judgement depends on should draw from a stream the run owns and seeds, not from this
// one, which every screen draws from at its own pace.
// Depends on RandomStream.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/RandomStream.h"

namespace engine {

class Random {
public:
    static void Seed(uint64_t seed);
    static uint32_t Next();
    // Whole number in [minInclusive, maxExclusive); min when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Float in [min, max].
    static float Range(float min, float max);
    static float Value();  // [0, 1)

    template <class T>
    static const T& Pick(const std::vector<T>& list) {
        return Stream().Pick(list);
    }

    // The stream itself (seeded 0 until Seed is called).
    static RandomStream& Stream();
};

}  // namespace engine
