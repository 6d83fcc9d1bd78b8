/*
 * Moves the scaled and unscaled clocks forward together; a negative step or timeScale counts as 0,
 * so neither runs backwards.
 */
#include "engine/core/Time.h"

namespace engine {

void Time::Advance(float unscaledStep) {
    if (unscaledStep < 0) unscaledStep = 0;
    unscaledDeltaTime = unscaledStep;
    // A step of 0.02 at timeScale 0.5 gives 0.01.
    deltaTime = unscaledStep * (timeScale < 0 ? 0 : timeScale);
    time += deltaTime;
    unscaledTime += unscaledStep;
    timeSinceLevelLoad += deltaTime;
    realtimeSinceStartup += unscaledStep;
    ++frameCount;
}

void Time::ResetForTests() {
    deltaTime = unscaledDeltaTime = 0;
    timeScale = 1;
    time = unscaledTime = timeSinceLevelLoad = realtimeSinceStartup = 0;
    frameCount = 0;
    targetFrameRate = -1;
}

}  // namespace engine
