/*
 * Filters both physics callbacks by exact tag match before firing the matching hook; contacts also
 * log the other object's name.
 */
#include "game/track/MyCollisionSystem.h"

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"

void MyCollisionSystem::OnContactBegin(const engine::Contact& contact) {
    if (contact.gameObject().tag != objTag) return;
    engine::Log::Info(contact.gameObject().name);
    onCollision.Invoke();
}

void MyCollisionSystem::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().tag == objTag) onTrigger.Invoke();
}
