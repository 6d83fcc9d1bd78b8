// game/track PlayerBackTrigger: a trigger volume that follows behind the ball; a scoring
// object (tag "Point") that reaches it has been passed, which costs the streak.
// Depends on engine/core, engine/physics and the run it reports to (RunReports).
//
// Scene data: a trigger collider on this object (with a kinematic body of its own when
// it rides on the ball, so its reports stay its own); `controller` is found when unset.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

class RunReports;

class PlayerBackTrigger : public engine::Component {
public:
    engine::Ref<RunReports> controller;

    void OnStart() override;
    void OnTriggerEnter(engine::Collider& other) override;
};
