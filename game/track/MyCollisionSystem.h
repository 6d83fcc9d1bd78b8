// game/track MyCollisionSystem: turns contacts and trigger entries with objects of one
// tag into event hooks for the scene data.
// Depends on engine/core and engine/physics.
#pragma once
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

class MyCollisionSystem : public engine::Component {
public:
    std::string objTag;
    engine::Event<> onCollision;
    engine::Event<> onTrigger;

    void OnContactBegin(const engine::Contact& contact) override;
    void OnTriggerEnter(engine::Collider& other) override;
};
