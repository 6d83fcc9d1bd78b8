// engine/core Time: the frame clock. The host hands time in once per frame; nothing in
// the simulation reads the wall clock. In headless runs "real" time is the sum of the
// unscaled frame steps, so runs are exact and repeatable.
#pragma once
#include <cstdint>

namespace engine {

struct Time {
    static inline float deltaTime = 0;          // scaled frame time, seconds
    static inline float unscaledDeltaTime = 0;  // frame time before the time scale
    static inline float timeScale = 1;          // 0 stops frame time (pause)
    static inline double time = 0;              // scaled time since the app started
    static inline double unscaledTime = 0;
    static inline double timeSinceLevelLoad = 0;  // scaled time since the active scene loaded
    static inline double realtimeSinceStartup = 0;
    static inline int64_t frameCount = 0;
    static inline int targetFrameRate = -1;  // requested by the game; the window host honours it

    // Called by the frame loop only.
    static void Advance(float unscaledStep);
    static void ResetForTests();
};

}  // namespace engine
