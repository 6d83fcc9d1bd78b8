/*
 * Registers colliders with the scene's physics world while they are enabled and supplies the
 * placed shape each step works on. StepShape rebuilds that shape unless a top-level object's
 * placement, size and margin match the cached key. Switching off or destroying only looks the
 * world up, so neither creates one.
 */
#include "engine/physics/Collider.h"

#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace engine {
namespace {
uint64_t gNextSerial = 1;
}

Collider::Collider() : serial_(gNextSerial++) {}

Collider::~Collider() = default;

RigidBody* Collider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* b = dynamic_cast<RigidBody*>(c.get()); b && b->isActiveAndEnabled()) return b;
    return nullptr;
}

const WorldShape& Collider::StepShape(Aabb& bounds, float grow) {
    const Transform& t = transform();
    // A child's world placement also depends on its parents, which the key does not hold, so it is
    // never served from the cache.
    bool topLevel = !t.parent();
    Placement key;
    if (topLevel) {
        key = {t.localPosition(), t.localScale(), center, ShapeSize(), t.localRotation(), grow};
        if (cacheValid_ && key == cacheKey_) {
            bounds = cacheBounds_;
            return cacheShape_;
        }
    }
    cacheShape_ = ComputeWorldShape();
    Aabb b = cacheShape_.Bounds();
    Vec3 e{grow, grow, grow};
    cacheBounds_ = {b.min - e, b.max + e};
    cacheKey_ = key;
    cacheValid_ = topLevel;
    bounds = cacheBounds_;
    return cacheShape_;
}

void Collider::OnEnable() { scene().System<PhysicsWorld>().Add(*this); }

void Collider::OnDisable() {
    if (auto* w = scene().FindSystem<PhysicsWorld>()) w->Remove(*this);
}

void Collider::OnDestroy() {
    if (auto* w = scene().FindSystem<PhysicsWorld>()) w->Forget(*this);
}

}  // namespace engine
