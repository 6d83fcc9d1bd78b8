// Replays for the tests: a small one with every field away from its default, and the
// input stream of a player on a hard chart.
#pragma once
#include <cmath>

#include "engine/core/RandomStream.h"
#include "game/replay/Replay.h"

namespace replaytest {

inline Replay EveryField() {
    Replay r;
    r.songId = "mountainking";
    for (size_t i = 0; i < r.chartHash.size(); ++i) r.chartHash[i] = static_cast<uint8_t>(i * 7 + 1);
    r.difficulty = GAME_DIFFICULT::HARD;
    r.noObstacles = true;
    r.noteSync = -1.25f;
    r.controlMode = 0;
    r.gameVersion = "0.9.0-17-gabc1234";
    r.seed = 0xfedcba9876543210ull;
    r.stepRate = 60;
    r.screenWidth = 1920;
    r.screenHeight = 1080;
    r.modifiers = {true, true, 0.75f, 12.5f, 40.0f};
    ReplayRun first;
    using K = ReplayInput::Kind;
    first.inputs = {
        {10, 0, K::LayerUp},
        {400, 6012, K::LayerDown},
        {400, 6012, K::LayerUp},
        {450, 6845, K::Pause},
        {900, 6845, K::Resume},
        {950, 7700, K::TouchBegan, 0, 1500, 300},
        {951, 7716, K::TouchMoved, 0, 1510, 310},
        {953, 7749, K::TouchEnded, 0, 1510, 310},
        {960, 7866, K::TouchBegan, -1, 20, 700},
        {961, 7882, K::TouchCanceled, -1, 20, 700},
        {970, 8033, K::Screen, 0, 1280, 720},
    };
    first.result = {150, 520, 88, 31, 14230, 2, ReplayEnd::Finished, 11000};
    ReplayRun repeat;
    repeat.repeat = 1;
    repeat.songSpeed = 1.1f;
    repeat.carriedStreak = 31;
    repeat.carriedLives = 2;
    repeat.carriedPoints = 14230;
    repeat.inputs = {{3, 0, K::LayerDown}, {800, 5990, K::LayerUp}};
    repeat.result = {12, 520, 40, 0, 16000, -1, ReplayEnd::Failed, 4000};
    r.runs = {first, repeat};
    return r;
}

// A hard run of `seconds` played by a person: a press about every half second (0.25 s
// to 0.75 s apart), each timed with a jitter, a pause in the middle; 60 steps a second,
// the clock as heard (the music starts a second in).
inline Replay PlayedRun(float seconds, float pressesPerSecond, uint64_t seed) {
    Replay r = EveryField();
    r.modifiers = {};
    r.noObstacles = false;
    r.controlMode = 1;
    engine::RandomStream random(seed);
    ReplayRun run;
    using K = ReplayInput::Kind;
    const float gap = 1.0f / pressesPerSecond;
    int layer = 2;
    double t = 1.0;
    bool paused = false;
    double pausedFor = 0;
    while (t < seconds) {
        t += random.Range(0.5f * gap, 1.5f * gap);
        if (!paused && t > seconds / 2) {  // one pause of 8 s: the clock stands, the steps go on
            paused = true;
            const auto step = static_cast<uint32_t>(t * 60);
            const auto clock = static_cast<int32_t>((t - 1.0) * 1000);
            run.inputs.push_back({step, clock, K::Pause});
            pausedFor = 8.0;
            run.inputs.push_back({static_cast<uint32_t>((t + pausedFor) * 60), clock, K::Resume});
            continue;  // the next press comes a while after the resume
        }
        // Towards a lane the chart asks for: never off the track.
        const int want = layer == 1 ? 1 : layer == 3 ? -1 : (random.Range(0, 2) ? 1 : -1);
        layer += want;
        // The press lands with its own jitter of up to 40 ms on the clock; the step is
        // the one it arrived in.
        const double arrived = t + pausedFor + random.Range(-0.04f, 0.04f);
        const auto clock = static_cast<int32_t>(std::lround((arrived - pausedFor - 1.0) * 1000));
        run.inputs.push_back({static_cast<uint32_t>(arrived * 60), clock, want > 0 ? K::LayerUp : K::LayerDown});
    }
    run.result = {480, 520, 211, 14, 98760, 1, ReplayEnd::Finished, static_cast<uint32_t>((seconds + 14) * 60)};
    r.runs = {run};
    return r;
}

}  // namespace replaytest
