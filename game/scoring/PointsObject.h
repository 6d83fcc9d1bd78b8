// game/scoring PointsObject: a bonus pickup placed on the track by the scene data.
// Caught by the ball it counts exactly as a caught note (music score, streak and
// points), bursts into particles and disappears; passed by, it costs the streak once,
// when the ball's back edge passes its x, and is removed 2 s later. The last pickup of
// a placed series zooms the camera.
// Depends on engine/core, engine/physics (its trigger volume), engine/render (the
// camera's Animator) and the run it reports to (RunReports).
//
// Scene data sets: `player` (the ball), `colisionParticles`, `isTheLastOne` on the last
// of a series, `OnCollision` listeners, and `controller` (looked up when not wired).
// The pickup's object needs a trigger collider for the catch.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

class RunReports;

class PointsObject : public engine::Component {
public:
    bool isTheLastOne = false;
    engine::Ref<RunReports> controller;
    engine::Ref<engine::Object> player;
    engine::Template colisionParticles;
    engine::Event<> OnCollision;
    bool _destroyed = false;
    float initPos = 0;

    void OnStart() override;
    void OnUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;

    void EVENT_ColisionParticles();
    void EVENT_DestroyThis();
};
