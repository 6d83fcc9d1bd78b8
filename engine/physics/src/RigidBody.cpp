/*
 * Keeps a body in the scene's physics world list while enabled; disabling tolerates a world that
 * is absent.
 */
#include "engine/physics/RigidBody.h"

#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

RigidBody::~RigidBody() = default;

void RigidBody::OnEnable() { scene().System<PhysicsWorld>().Add(*this); }

void RigidBody::OnDisable() {
    if (auto* w = scene().FindSystem<PhysicsWorld>()) w->Remove(*this);
}

}  // namespace engine
