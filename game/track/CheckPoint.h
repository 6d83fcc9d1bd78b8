// game/track CheckPoint: the starting point of a run. The first playing frame in which
// the ball's x is at or beyond the point's own x, it starts the music at timeline 0;
// from then on the music clock runs and the spawner places the chart. Once per run:
// the run controller clears `startedMusic` at every run start.
// Depends on engine/core, MyMusicController and the run it reports to (RunReports).
//
// Scene data sets: `music`, `controller`, and `player` (found by the "Player" tag when
// not wired). The point's x relative to the spawner's start position sets the lead-in.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

class MyMusicController;
class RunReports;

class CheckPoint : public engine::Component {
public:
    engine::Ref<MyMusicController> music;
    bool startedMusic = false;
    engine::Ref<engine::Object> player;
    engine::Ref<RunReports> controller;

    void OnStart() override;
    void OnUpdate() override;
};
