// engine/physics PhysicsWorld: the per-scene physics system. Created on demand by the
// first collider or body that switches on (scene.System<PhysicsWorld>()); the frame
// loop's physics step moves the bodies and reports what began and ended touching.
//
// Only pairs with a rigid body on at least one side are tested: two static colliders
// never report. A body's move is cut into sub-steps no longer than half its thinnest
// extent, so nothing is jumped over (60 units per second against 1-unit objects takes
// two sub-steps per 60 Hz frame). Contacts found in a step are delivered after the
// whole step is computed, so call-ins may switch colliders off or create objects freely.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

namespace engine {

// The result of testing two shapes: depth > 0 is an overlap, depth < 0 a gap.
struct ShapeContact {
    float depth = -1;
    Vec3 normal{0, 1, 0};  // unit, from b towards a
    Vec3 point;
};
// Exposed for tests and for the render engineer's debug view.
bool TestShapes(const WorldShape& a, const WorldShape& b, ShapeContact& out);

class PhysicsWorld : public SceneSystem {
public:
    Vec3 gravity{0, -9.81f, 0};
    // Shapes closer than this count as touching, so a ball resting exactly on a
    // platform keeps one contact instead of flickering between begin and end.
    float contactOffset = 0.01f;
    // Beyond this many sub-steps a single frame's move is cut coarser (a long stall).
    int maxSubsteps = 64;

    void OnPhysicsStep(Scene& scene, float dt) override;

    size_t ColliderCount() const { return colliders_.size(); }
    size_t BodyCount() const { return bodies_.size(); }
    // True when the two colliders were touching (or overlapping as triggers) after the last step.
    bool AreTouching(const Collider& a, const Collider& b) const;
    int64_t StepCount() const { return steps_; }

    // Called by the components themselves.
    void Add(Collider& c);
    void Remove(Collider& c);
    void Forget(Collider& c);  // the collider is being destroyed
    void Add(RigidBody& b);
    void Remove(RigidBody& b);

private:
    struct Pair {
        Collider* a;  // lower serial
        Collider* b;
        bool trigger;
        Vec3 point;
        Vec3 normal;  // from b towards a
    };
    struct Moving {
        Collider* collider;
        WorldShape shape;
    };
    struct Delivery {
        enum class Kind { Begin, End, Trigger } kind;
        Collider* a;
        Collider* b;
        Vec3 point;
        Vec3 normal;
    };

    RigidBody* BodyOf(const Collider& c) const;
    void StepBody(RigidBody& body, float dt);
    void RecordPair(Collider& a, Collider& b, const ShapeContact& contact);
    void Deliver(const Delivery& d);
    static bool Ordered(const Pair& x, const Pair& y);

    std::vector<Collider*> colliders_;
    std::vector<RigidBody*> bodies_;
    // Per step, parallel to colliders_.
    std::vector<WorldShape> shapes_;
    std::vector<Aabb> boxes_;
    std::vector<RigidBody*> owners_;
    // Scratch for one body's step.
    std::vector<Moving> moving_;
    std::vector<int> candidates_;

    std::vector<Pair> current_;
    std::vector<Pair> previous_;
    std::vector<Pair> ending_;  // pairs broken by a collider switching off
    std::vector<Delivery> deliveries_;
    int64_t steps_ = 0;
};

}  // namespace engine
