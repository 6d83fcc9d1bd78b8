// engine/physics Collider: the shapes that take part in contacts and trigger volumes.
// A collider belongs to the rigid body on its own object or on the nearest parent that
// has one; without a body it is static. Switching the component off takes it out of the
// world at once: a switched-off collider never reports.
#pragma once
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class RigidBody;
class PhysicsWorld;

// An axis-aligned box in world space.
struct Aabb {
    Vec3 min, max;
    bool Overlaps(const Aabb& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
               max.z >= o.min.z;
    }
};

// A collider's shape placed in the world for one step.
struct WorldShape {
    enum class Kind { Sphere, Box } kind = Kind::Sphere;
    Vec3 center;
    float radius = 0;                                  // sphere
    Vec3 axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // box: unit axes
    Vec3 half;                                         // box: half sizes, never negative
    bool valid = false;                                // false for a NaN or infinite placement
    Aabb Bounds() const;
    WorldShape Moved(Vec3 delta) const {
        WorldShape s = *this;
        s.center += delta;
        return s;
    }
    // Half the thinnest extent: the longest move that cannot jump over anything.
    float SmallestHalfExtent() const;
};

class Collider : public Component {
public:
    ~Collider() override;

    // A trigger volume reports OnTriggerEnter and never blocks.
    bool isTrigger = false;
    // Offset of the shape from the object's position, in the object's local space.
    Vec3 center;

    // The live rigid body on this object or the nearest parent that has one.
    RigidBody* attachedRigidbody() const;
    // The shape at the object's present transform.
    virtual WorldShape ComputeWorldShape() const = 0;
    Aabb bounds() const { return ComputeWorldShape().Bounds(); }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Gives a stable order to pairs so contact delivery is repeatable between runs.
    uint64_t serial() const { return serial_; }

protected:
    Collider();
    // The shape's own size (radius, or box size), so a cached placement knows when
    // the shape itself changed.
    virtual Vec3 ShapeSize() const = 0;

private:
    friend class PhysicsWorld;
    // The step's shape and bounds, reused while a top-level object has not moved: most
    // of a track stands still, and placing a shape costs more than checking that.
    const WorldShape& StepShape(Aabb& bounds, float grow);
    struct Placement {
        Vec3 position, scale, center, size;
        Quat rotation;
        float grow = 0;
        bool operator==(const Placement&) const = default;
    };
    Placement cacheKey_;
    WorldShape cacheShape_;
    Aabb cacheBounds_;
    bool cacheValid_ = false;
    uint64_t serial_;
    int worldIndex_ = -1;  // place in the world's list while registered
};

class SphereCollider : public Collider {
public:
    // In the object's local units; the largest axis of the object's scale applies.
    // A negative radius counts as its size; zero is a point.
    float radius = 0.5f;
    WorldShape ComputeWorldShape() const override;

protected:
    Vec3 ShapeSize() const override { return {radius, 0, 0}; }
};

class BoxCollider : public Collider {
public:
    // Full size in the object's local units; negative sizes count as their magnitude.
    Vec3 size{1, 1, 1};
    WorldShape ComputeWorldShape() const override;

protected:
    Vec3 ShapeSize() const override { return size; }
};

// What a component hears in OnContactBegin / OnContactEnd: the other side of the contact.
struct Contact {
    Collider& collider;      // the other collider
    RigidBody* rigidbody;    // the other collider's body; null for a static collider
    Collider& thisCollider;  // the receiver's own collider in this contact
    Vec3 point;              // a point of the touching region, world space
    Vec3 normal;             // unit, pointing from the other collider towards the receiver

    Object& gameObject() const { return collider.gameObject(); }
    Transform& transform() const { return collider.transform(); }
};

}  // namespace engine
