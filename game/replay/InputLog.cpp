/*
 * Sizes, empties and hands over the list of recorded inputs.
 */
#include "game/replay/InputLog.h"

#include <cmath>

size_t InputLog::CapacityFor(float songSeconds) {
    // A song of 200 s gets (200 + 60) * 20 = 5200 inputs; a length that is NaN, infinite or not
    // above 0 counts as 0 and still gets 1200.
    const float seconds = std::isfinite(songSeconds) && songSeconds > 0 ? songSeconds : 0.0f;
    return static_cast<size_t>(std::ceil((seconds + kMarginSeconds) * kInputsPerSecond));
}

void InputLog::Begin(size_t capacity) {
    inputs_.clear();
    inputs_.reserve(capacity);
    dropped_ = 0;
}

std::vector<ReplayInput> InputLog::Take() {
    std::vector<ReplayInput> out = std::move(inputs_);
    inputs_ = {};
    dropped_ = 0;
    return out;
}
