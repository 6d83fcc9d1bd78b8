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

#include "game/values/RunTuning.h"

namespace engine {
class Scene;
}
class SongInfo;

// The run's tuning numbers, which the tools, tests and benchmarks read as the scene's
// authored values, live beside the shared values.
using GameSceneData = RunTuning;

// The song a run plays when the menu chose none: the first shipped song by name.
std::shared_ptr<SongInfo> DefaultGameSong();

// What to build besides the run's world. With no interface the scene holds the run's
// rules and world alone (the ball, the track, the spawner, the scoring, the music):
// no canvas, panel, text or button, and no games-service front, and a run still plays
// to its end (its result goes out through the run controller's events).
struct GameSceneOptions {
    bool withInterface = true;
};

void BuildGameScene(engine::Scene& scene);  // "gameScene" as the game shows it
void BuildGameSceneWith(engine::Scene& scene, const GameSceneOptions& options);
