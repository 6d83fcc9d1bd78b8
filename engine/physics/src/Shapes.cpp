/*
 * Places sphere and box colliders in world space and measures how deeply two placed shapes
 * overlap. ComputeWorldShape turns transform and size into a WorldShape, and TestShapes picks the
 * routine for the pair of kinds. Each routine fills depth, normal and point even when it returns
 * false, because the physics step reads a small negative depth as touching. Normals run from b
 * towards a throughout.
 */
#include <algorithm>
#include <cmath>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {
namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

float Comp(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

bool SphereSphere(const WorldShape& a, const WorldShape& b, ShapeContact& out) {
    Vec3 d = a.center - b.center;
    float dist = d.Length();
    // Coincident centres give no direction, so straight up is used instead of dividing by zero.
    out.normal = dist > 1e-6f ? d / dist : Vec3{0, 1, 0};
    out.depth = a.radius + b.radius - dist;
    out.point = b.center + out.normal * b.radius;
    return out.depth > 0;
}

// Sphere a against box b; the normal points from the box towards the sphere.
bool SphereBox(const WorldShape& a, const WorldShape& b, ShapeContact& out) {
    Vec3 rel = a.center - b.center;
    float local[3];
    Vec3 closest = b.center;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        local[i] = Vec3::Dot(rel, b.axis[i]);
        float h = Comp(b.half, i);
        // Clamping in the box's own axes gives the nearest point of the box; if no axis was
        // clamped, the centre lies inside.
        float q = std::clamp(local[i], -h, h);
        if (q != local[i]) inside = false;
        closest += b.axis[i] * q;
    }
    if (!inside) {
        Vec3 d = a.center - closest;
        float dist = d.Length();
        out.normal = dist > 1e-6f ? d / dist : Vec3{0, 1, 0};
        out.depth = a.radius - dist;
        out.point = closest;
        return out.depth > 0;
    }
    // The centre is inside the box: leave through the nearest face.
    int best = 0;
    float bestGap = Comp(b.half, 0) - std::fabs(local[0]);
    for (int i = 1; i < 3; ++i) {
        float gap = Comp(b.half, i) - std::fabs(local[i]);
        if (gap < bestGap) {
            bestGap = gap;
            best = i;
        }
    }
    float sign = local[best] < 0 ? -1.0f : 1.0f;
    out.normal = b.axis[best] * sign;
    // The push must carry the whole sphere out, not just its centre. With half sizes of 1, radius
    // 0.5 and a centre at local (0.8, 0, 0), the x gap is 0.2 and depth is 0.7, which puts the
    // centre at 1.5, just touching.
    out.depth = a.radius + bestGap;
    out.point = a.center + out.normal * bestGap;
    return true;
}

// Separating axes: the three face axes of each box and their nine cross products.
bool BoxBox(const WorldShape& a, const WorldShape& b, ShapeContact& out) {
    Vec3 d = b.center - a.center;
    float bestOverlap = 1e30f;
    Vec3 bestAxis{0, 1, 0};
    bool bestNegative = false;
    // Projects both boxes on one axis and keeps the axis with the least overlap, the shortest way
    // apart. A negative overlap is a gap. Two boxes with half sizes 0.5, aligned and set (0.9,
    // 0.2, 0) apart, overlap by 0.1 on x and 0.8 on y, so x wins.
    auto tryAxis = [&](Vec3 axis, float bias) {
        float len = axis.Length();
        if (len < 1e-5f) return true;  // parallel edges: nothing to learn
        axis = axis / len;
        float ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += Comp(a.half, i) * std::fabs(Vec3::Dot(a.axis[i], axis));
            rb += Comp(b.half, i) * std::fabs(Vec3::Dot(b.axis[i], axis));
        }
        float dist = Vec3::Dot(d, axis);
        float overlap = ra + rb - std::fabs(dist);
        // Face axes win ties so resting boxes get a clean face normal.
        if (overlap + bias < bestOverlap) {
            bestOverlap = overlap + bias;
            bestAxis = axis;
            bestNegative = dist < 0;
        }
        return true;
    };
    for (int i = 0; i < 3; ++i) tryAxis(a.axis[i], 0);
    for (int i = 0; i < 3; ++i) tryAxis(b.axis[i], 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) tryAxis(Vec3::Cross(a.axis[i], b.axis[j]), 1e-4f);
    // Normal from b towards a: b lies along +axis from a unless dist was negative.
    out.normal = bestNegative ? bestAxis : -bestAxis;
    out.depth = bestOverlap;
    // The point of b nearest to a's centre stands in for the touching region.
    Vec3 rel = a.center - b.center;
    Vec3 p = b.center;
    for (int i = 0; i < 3; ++i) {
        float h = Comp(b.half, i);
        p += b.axis[i] * std::clamp(Vec3::Dot(rel, b.axis[i]), -h, h);
    }
    out.point = p;
    return out.depth > 0;
}

}  // namespace

Aabb WorldShape::Bounds() const {
    Vec3 e;
    if (kind == Kind::Sphere) {
        e = {radius, radius, radius};
    } else {
        // Each world extent sums what the three box axes contribute to it. A box with half sizes
        // of 1 turned 45 degrees about z reaches about 1.414 along x and y.
        for (int j = 0; j < 3; ++j) {
            float v = 0;
            for (int i = 0; i < 3; ++i) v += std::fabs(Comp(axis[i], j)) * Comp(half, i);
            (j == 0 ? e.x : (j == 1 ? e.y : e.z)) = v;
        }
    }
    return {center - e, center + e};
}

float WorldShape::SmallestHalfExtent() const {
    if (kind == Kind::Sphere) return radius;
    return std::min({half.x, half.y, half.z});
}

WorldShape SphereCollider::ComputeWorldShape() const {
    WorldShape s;
    s.kind = WorldShape::Kind::Sphere;
    const Transform& t = transform();
    Vec3 scale = Abs(t.lossyScale());
    // The signed scale is kept here so that a mirrored object mirrors the offset too; only the
    // radius uses magnitudes.
    s.center = t.position() + t.rotation() * Vec3::Scale(t.lossyScale(), center);
    s.radius = std::fabs(radius) * std::max({scale.x, scale.y, scale.z});
    s.valid = Finite(s.center) && std::isfinite(s.radius);
    return s;
}

WorldShape BoxCollider::ComputeWorldShape() const {
    WorldShape s;
    s.kind = WorldShape::Kind::Box;
    const Transform& t = transform();
    Vec3 scale = t.lossyScale();
    // The axes must stay unit length, since the tests project on them and take sizes from half
    // alone.
    Quat r = t.rotation().Normalized();
    s.center = t.position() + r * Vec3::Scale(scale, center);
    s.axis[0] = r * Vec3{1, 0, 0};
    s.axis[1] = r * Vec3{0, 1, 0};
    s.axis[2] = r * Vec3{0, 0, 1};
    s.half = Abs(Vec3::Scale(size, scale)) * 0.5f;
    s.valid = Finite(s.center) && Finite(s.half) && Finite(s.axis[0]) && Finite(s.axis[1]) && Finite(s.axis[2]);
    return s;
}

bool TestShapes(const WorldShape& a, const WorldShape& b, ShapeContact& out) {
    using K = WorldShape::Kind;
    // An invalid shape resets the result to its default depth of -1, a gap, so no NaN reaches the
    // caller.
    if (!a.valid || !b.valid) {
        out = {};
        return false;
    }
    if (a.kind == K::Sphere && b.kind == K::Sphere) return SphereSphere(a, b, out);
    if (a.kind == K::Sphere && b.kind == K::Box) return SphereBox(a, b, out);
    // SphereBox wants the sphere first, so the arguments are swapped and the normal is flipped
    // back to point from b to a.
    if (a.kind == K::Box && b.kind == K::Sphere) {
        bool hit = SphereBox(b, a, out);
        out.normal = -out.normal;
        return hit;
    }
    return BoxBox(a, b, out);
}

}  // namespace engine
