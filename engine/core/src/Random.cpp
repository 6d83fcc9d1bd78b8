/*
 * Forwards the static random calls to one shared RandomStream, made on first use, so callers of
 * these functions all draw from and advance the same sequence.
 */
#include "engine/core/Random.h"

namespace engine {

RandomStream& Random::Stream() {
    static RandomStream stream;
    return stream;
}

void Random::Seed(uint64_t seed) { Stream().Seed(seed); }

uint32_t Random::Next() { return Stream().Next(); }

int Random::Range(int minInclusive, int maxExclusive) { return Stream().Range(minInclusive, maxExclusive); }

float Random::Value() { return Stream().Value(); }

float Random::Range(float min, float max) { return Stream().Range(min, max); }

}  // namespace engine
