// game/track RemoveWhenPassed: removes a track object once the ball is well past it.
// Obstacles the ball runs by stay where they were placed; without this a song's
// spikes would pile up behind the ball for the whole run.
// Depends on engine/core.
//
// Scene data: on the obstacle template. `behind` is how far behind the ball (in
// track units) the object goes; the ball is found by its "Player" tag when unset.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

class RemoveWhenPassed : public engine::Component {
public:
    engine::Ref<engine::Object> player;
    float behind = 20;

    void OnStart() override;
    void OnUpdate() override;
};
