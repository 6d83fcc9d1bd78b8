// engine/physics RigidBody: an object moved by the physics step.
// A dynamic body moves by its velocity (plus gravity when asked) and by a position move
// requested for the next step; solid contacts stop it going into other colliders. A
// kinematic body moves only by position moves and is never pushed.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class PhysicsWorld;

class RigidBody : public Component {
public:
    ~RigidBody() override;

    Vec3 velocity;  // units per second, world space
    bool isKinematic = false;
    bool useGravity = false;  // off by default: the game's ball runs flat
    float mass = 1;

    // The body goes to `p` in the next step, sweeping through the way there so that
    // contacts on the way are found. On a dynamic body the step's velocity move is
    // added on top, so a sideways move does not stall the run forward.
    void MovePosition(Vec3 p) {
        movePosition_ = p;
        hasMove_ = true;
    }
    bool hasPendingMove() const { return hasMove_; }
    Vec3 pendingMove() const { return movePosition_; }
    Vec3 position() const { return transform().position(); }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    Vec3 movePosition_;
    bool hasMove_ = false;
    bool warnedInvalid_ = false;
    int worldIndex_ = -1;
};

}  // namespace engine
