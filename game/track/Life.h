// game/track Life: the ball's reaction to obstacles as effects: a hook and a particle
// burst when the ball meets an obstacle. A spike that touches the ball's solid collider
// is removed by the ball's movement (which also costs the life); one that enters the
// ball's trigger volume is removed here. Acts only while its object is tagged "Player".
// Depends on engine/core and engine/physics.
//
// Scene data sets: `DestroyParticles`, `colisionParticles` and `OnObstaculeCollision`.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Object.h"

class Life : public engine::Component {
public:
    engine::Template DestroyParticles;
    engine::Template colisionParticles;
    engine::Event<> OnObstaculeCollision;

    void OnContactBegin(const engine::Contact& contact) override;
    void OnTriggerEnter(engine::Collider& other) override;

    void EVENT_InstantiateDestroyParticles();
    void EVENT_ColisionParticles();
    void ANIM_EVENT_Destroy();
};
