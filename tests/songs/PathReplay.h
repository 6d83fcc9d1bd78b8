// Replays a planned path as the ball would run it, apart from the path search: every
// change starts up to one frame late and takes the change time plus one frame. Returns
// "" when every note is caught in its lane and no obstacle is touched.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "composer/Playfield.h"

inline std::string ReplayPath(const composer::PlayPath& path, const std::vector<float>& noteTimes,
                              const std::vector<int>& noteLayers, const std::vector<float>& obstacleTimes,
                              const std::vector<int>& obstacleLayers,
                              double changeTime = composer::Playfield::kLayerChangeTime) {
    using composer::Playfield;
    const double late = Playfield::kFrame, length = changeTime + Playfield::kFrame;
    // Lanes the ball may touch around time t (both lanes while sliding).
    auto lanesAt = [&](double a, double b, bool& sliding) {
        int lane = path.startLayer;
        unsigned touched = 0;
        sliding = false;
        for (const composer::LaneChange& c : path.changes) {
            const double s0 = c.time, s1 = c.time + late + length;
            if (s1 <= a) {
                lane = c.to;
                continue;
            }
            if (s0 >= b) break;
            touched |= 1u << c.from | 1u << c.to;
            sliding = true;
            lane = c.to;
        }
        return touched | 1u << lane;
    };
    for (size_t i = 0; i < noteTimes.size(); ++i) {
        bool sliding = false;
        const unsigned lanes = lanesAt(noteTimes[i] - 0.001, noteTimes[i] + 0.001, sliding);
        if (sliding || lanes != 1u << noteLayers[i])
            return "misses the note on layer " + std::to_string(noteLayers[i]) + " at " + std::to_string(noteTimes[i]);
    }
    for (size_t i = 0; i < obstacleTimes.size(); ++i) {
        bool sliding = false;
        const unsigned lanes = lanesAt(obstacleTimes[i] - Playfield::kObstacleHalfWindow,
                                       obstacleTimes[i] + Playfield::kObstacleHalfWindow, sliding);
        if (lanes & 1u << obstacleLayers[i])
            return "touches the obstacle on layer " + std::to_string(obstacleLayers[i]) + " at " +
                   std::to_string(obstacleTimes[i]);
    }
    return "";
}
