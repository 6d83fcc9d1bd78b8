// Scene data of "gameScene": one run of one song. Builds and wires every object the
// run needs: the music, the run controller (with the lane materials and the sky
// changer), the ball with its body, trail, movement, obstacle reaction and back
// trigger, the starting point, the spawner with its note and obstacle templates, the
// camera, the scoring and prize message, the sky, the track, and the interface
// (hearts, texts, bars, buttons, pause, finish and fail panels) with the bindings of
// the run's event hooks.
//
// Object order matters: first-frame calls run in creation order, so the music
// controller comes first (its events exist before the run resets them), the run
// controller before the ball and the spawner (the spawner reads the run's speed and
// the ball's speed after the run start has set them), and the autoplay and the sync
// meter last (they read what the spawner placed in the same frame).
#pragma once
#include <memory>

namespace engine {
class Scene;
}
class SongInfo;

// Authored values of the scene that other code (tests, benchmarks, the host) reads.
struct GameSceneData {
    // The ball's stored speed; the run start multiplies it by 1.2, so the ball runs at
    // 15 units per second: a quarter of a unit per 60 Hz frame, which keeps its x exact
    // in single precision, and the closest notes of the densest shipped chart (0.164 s
    // apart) stand 2.46 units, about two and a half ball diameters, apart.
    static constexpr float kBallSpeed = 12.5f;
    static constexpr float kBallRadius = 0.5f;
    // The clock reports the audible position, so nothing has to lead the placement.
    static constexpr float kTempoOffset = 0.0f;
    static constexpr float kStartX = 0.0f;  // the starting point
};

// The song a run plays when the menu chose none: the first shipped song by name.
std::shared_ptr<SongInfo> DefaultGameSong();

void BuildGameScene(engine::Scene& scene);
