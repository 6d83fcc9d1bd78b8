#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"

namespace engine {
namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Aabb Grow(Aabb b, float by) {
    Vec3 e{by, by, by};
    return {b.min - e, b.max + e};
}

Aabb Union(Aabb a, Aabb b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}

// An object on its way out (itself or a parent removed this frame, or the scene being
// torn down) hears nothing more from physics.
bool GoingAway(const Object& o) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (t->gameObject().IsBeingRemoved()) return true;
    return false;
}

// A collider's call-ins go to the components of its own object only: a trigger volume
// on a child (a sensor trailing the ball, say) is heard there and not by the body's
// object, which hears the colliders it carries itself.
template <class Fn>
void ForEachReceiver(Collider& self, Fn&& fn) {
    Object& o = self.gameObject();
    if (GoingAway(o)) return;
    // By index: a call-in may add components to its own object.
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component& c = *o.components()[i];
        if (c.isActiveAndEnabled()) fn(c);
    }
}

}  // namespace

bool PhysicsWorld::Ordered(const Pair& x, const Pair& y) {
    if (x.a->serial() != y.a->serial()) return x.a->serial() < y.a->serial();
    return x.b->serial() < y.b->serial();
}

// ---- registration ----------------------------------------------------------------

void PhysicsWorld::Add(Collider& c) {
    if (c.worldIndex_ >= 0) return;
    c.worldIndex_ = static_cast<int>(colliders_.size());
    colliders_.push_back(&c);
}

void PhysicsWorld::Remove(Collider& c) {
    if (c.worldIndex_ < 0) return;
    size_t i = static_cast<size_t>(c.worldIndex_);
    colliders_[i] = colliders_.back();
    colliders_[i]->worldIndex_ = static_cast<int>(i);
    colliders_.pop_back();
    c.worldIndex_ = -1;
    // Solid pairs end with the next step (or at once if the collider is destroyed);
    // trigger volumes report entering only, so theirs are simply dropped.
    for (const Pair& p : previous_)
        if ((p.a == &c || p.b == &c) && !p.trigger) ending_.push_back(p);
    std::erase_if(previous_, [&](const Pair& p) { return p.a == &c || p.b == &c; });
}

void PhysicsWorld::Forget(Collider& c) {
    Remove(c);
    // The collider's memory goes at the end of this frame: tell the other side now,
    // while the contact can still name it.
    for (size_t i = 0; i < ending_.size();) {
        Pair p = ending_[i];
        if (p.a != &c && p.b != &c) {
            ++i;
            continue;
        }
        ending_.erase(ending_.begin() + static_cast<std::ptrdiff_t>(i));
        Collider& other = p.a == &c ? *p.b : *p.a;
        Vec3 towardsOther = p.a == &c ? -p.normal : p.normal;
        Contact contact{c, c.attachedRigidbody(), other, p.point, towardsOther};
        ForEachReceiver(other,
                        [&](Component& r) { Scene::Guarded(r, "OnContactEnd", [&] { r.OnContactEnd(contact); }); });
    }
}

void PhysicsWorld::Add(RigidBody& b) {
    if (b.worldIndex_ >= 0) return;
    b.worldIndex_ = static_cast<int>(bodies_.size());
    bodies_.push_back(&b);
}

void PhysicsWorld::Remove(RigidBody& b) {
    if (b.worldIndex_ < 0) return;
    size_t i = static_cast<size_t>(b.worldIndex_);
    bodies_[i] = bodies_.back();
    bodies_[i]->worldIndex_ = static_cast<int>(i);
    bodies_.pop_back();
    b.worldIndex_ = -1;
}

RigidBody* PhysicsWorld::BodyOf(const Collider& c) const {
    if (bodies_.empty()) return nullptr;
    for (const Transform* t = &c.transform(); t; t = t->parent())
        for (RigidBody* b : bodies_)
            if (&b->gameObject() == &t->gameObject()) return b;
    return nullptr;
}

bool PhysicsWorld::AreTouching(const Collider& a, const Collider& b) const {
    for (const Pair& p : previous_)
        if ((p.a == &a && p.b == &b) || (p.a == &b && p.b == &a)) return true;
    return false;
}

// ---- the step --------------------------------------------------------------------

void PhysicsWorld::OnPhysicsStep(Scene&, float dt) {
    deliveries_.clear();
    for (const Pair& p : ending_) deliveries_.push_back({Delivery::Kind::End, p.a, p.b, p.point, p.normal});
    ending_.clear();

    // Frame time standing still (pause) moves nothing and starts no contact; pending
    // position moves wait for time to run again.
    if (dt > 0 && std::isfinite(dt)) {
        ++steps_;
        size_t n = colliders_.size();
        shapes_.resize(n);
        boxes_.resize(n);
        owners_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            shapes_[i] = colliders_[i]->StepShape(boxes_[i], contactOffset);
            owners_[i] = BodyOf(*colliders_[i]);
        }

        current_.clear();
        for (size_t i = 0; i < bodies_.size(); ++i) StepBody(*bodies_[i], dt);

        std::sort(current_.begin(), current_.end(), Ordered);
        current_.erase(std::unique(current_.begin(), current_.end(),
                                   [](const Pair& x, const Pair& y) { return x.a == y.a && x.b == y.b; }),
                       current_.end());

        // Both lists are sorted: one merge walk finds what began and what ended.
        size_t i = 0, j = 0;
        while (i < current_.size() || j < previous_.size()) {
            bool takeCurrent = j >= previous_.size() || (i < current_.size() && Ordered(current_[i], previous_[j]));
            bool takePrevious = i >= current_.size() || (j < previous_.size() && Ordered(previous_[j], current_[i]));
            if (takeCurrent) {
                const Pair& p = current_[i++];
                deliveries_.push_back(
                    {p.trigger ? Delivery::Kind::Trigger : Delivery::Kind::Begin, p.a, p.b, p.point, p.normal});
            } else if (takePrevious) {
                const Pair& p = previous_[j++];
                if (!p.trigger) deliveries_.push_back({Delivery::Kind::End, p.a, p.b, p.point, p.normal});
            } else {
                ++i;
                ++j;
            }
        }
        // Before any call-in runs: one that switches a collider off must find this
        // step's pairs to end them.
        std::swap(previous_, current_);
    }

    for (size_t k = 0; k < deliveries_.size(); ++k) Deliver(deliveries_[k]);
    deliveries_.clear();
}

void PhysicsWorld::StepBody(RigidBody& body, float dt) {
    Vec3 start = body.position();
    Vec3 move{};
    if (!body.isKinematic) {
        if (body.useGravity) body.velocity += gravity * dt;
        move = body.velocity * dt;
    }
    if (body.hasMove_) move += body.movePosition_ - start;
    body.hasMove_ = false;
    if (!Finite(start) || !Finite(move)) {
        // A broken number must not spread through the scene: the body stays put.
        if (!body.warnedInvalid_)
            Log::Warning("physics: body on \"" + body.gameObject().name +
                         "\" has a position or velocity that is not a number; it is not moved");
        body.warnedInvalid_ = true;
        if (!Finite(body.velocity)) body.velocity = {};
        move = {};
        if (!Finite(start)) return;
    }

    moving_.clear();
    float thinnest = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < colliders_.size(); ++i) {
        if (owners_[i] != &body || !shapes_[i].valid) continue;
        moving_.push_back({colliders_[i], shapes_[i]});
        thinnest = std::min(thinnest, shapes_[i].SmallestHalfExtent());
    }
    if (moving_.empty()) {
        if (move != Vec3{}) body.transform().SetPosition(start + move);
        return;
    }

    Aabb swept = moving_[0].shape.Bounds();
    for (const Moving& m : moving_) swept = Union(Union(swept, m.shape.Bounds()), m.shape.Moved(move).Bounds());
    swept = Grow(swept, contactOffset);
    candidates_.clear();
    for (size_t j = 0; j < colliders_.size(); ++j)
        if (owners_[j] != &body && shapes_[j].valid && boxes_[j].Overlaps(swept))
            candidates_.push_back(static_cast<int>(j));

    // Degenerate (zero-size) shapes would ask for endless sub-steps; a floor keeps the
    // count sane, and the cap bounds the cost of one very long frame.
    float stepLength = std::max(thinnest, 0.05f);
    int steps = 1;
    float length = move.Length();
    if (length > stepLength)
        steps = static_cast<int>(std::min<float>(std::ceil(length / stepLength), float(maxSubsteps)));
    steps = std::max(steps, 1);
    Vec3 step = move / float(steps);
    Vec3 offset{};
    bool dynamic = !body.isKinematic;

    for (int s = 0; s < steps; ++s) {
        offset += step;
        for (const Moving& m : moving_) {
            for (int j : candidates_) {
                Collider& other = *colliders_[static_cast<size_t>(j)];
                ShapeContact c;
                TestShapes(m.shape.Moved(offset), shapes_[static_cast<size_t>(j)], c);
                if (c.depth <= -contactOffset) continue;
                RecordPair(*m.collider, other, c);
                if (dynamic && c.depth > 0 && !m.collider->isTrigger && !other.isTrigger) {
                    // Push out along the contact normal and stop moving into the other.
                    offset += c.normal * c.depth;
                    float into = Vec3::Dot(step, c.normal);
                    if (into < 0) step -= c.normal * into;
                    float vin = Vec3::Dot(body.velocity, c.normal);
                    if (vin < 0) body.velocity -= c.normal * vin;
                }
            }
        }
    }

    if (offset != Vec3{}) body.transform().SetPosition(start + offset);
    // Later bodies this step must see this one where it ended up.
    for (const Moving& m : moving_) {
        size_t idx = static_cast<size_t>(m.collider->worldIndex_);
        shapes_[idx] = m.shape.Moved(offset);
        boxes_[idx] = Grow(shapes_[idx].Bounds(), contactOffset);
    }
}

void PhysicsWorld::RecordPair(Collider& x, Collider& y, const ShapeContact& c) {
    bool trigger = x.isTrigger || y.isTrigger;
    if (x.serial() < y.serial())
        current_.push_back({&x, &y, trigger, c.point, c.normal});
    else
        current_.push_back({&y, &x, trigger, c.point, -c.normal});
}

void PhysicsWorld::Deliver(const Delivery& d) {
    Collider& a = *d.a;
    Collider& b = *d.b;
    if (d.kind == Delivery::Kind::Trigger) {
        ForEachReceiver(a, [&](Component& r) { Scene::Guarded(r, "OnTriggerEnter", [&] { r.OnTriggerEnter(b); }); });
        ForEachReceiver(b, [&](Component& r) { Scene::Guarded(r, "OnTriggerEnter", [&] { r.OnTriggerEnter(a); }); });
        return;
    }
    Contact forA{b, b.attachedRigidbody(), a, d.point, d.normal};
    Contact forB{a, a.attachedRigidbody(), b, d.point, -d.normal};
    bool begin = d.kind == Delivery::Kind::Begin;
    const char* moment = begin ? "OnContactBegin" : "OnContactEnd";
    ForEachReceiver(a, [&](Component& r) {
        Scene::Guarded(r, moment, [&] { begin ? r.OnContactBegin(forA) : r.OnContactEnd(forA); });
    });
    ForEachReceiver(b, [&](Component& r) {
        Scene::Guarded(r, moment, [&] { begin ? r.OnContactBegin(forB) : r.OnContactEnd(forB); });
    });
}

}  // namespace engine
