/*
 * Records where an object has been and turns that path into a ribbon of triangles facing the
 * viewer. Each late update drops expired points from a fixed ring buffer, notes the current
 * position and perhaps stores it. Building the strip only reads that state, so its ages refer to
 * the moment of the last recording.
 */
#include "engine/render/TrailRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/Texture.h"

namespace engine {

TrailRenderer::TrailRenderer() : points_(kMaxPoints) {}

void TrailRenderer::OnEnable() {
    scene().System<RenderWorld>().Add(this);
    // A trail that was switched off starts afresh where the object now is.
    Clear();
}
void TrailRenderer::OnDisable() { scene().System<RenderWorld>().Remove(this); }

void TrailRenderer::Clear() {
    head_ = 0;
    count_ = 0;
    hasCurrent_ = false;
}

Vec3 TrailRenderer::GetPosition(int index) const { return At(std::clamp(index, 0, std::max(0, count_ - 1))).position; }

void TrailRenderer::OnLateUpdate() { Record(Time::time); }

void TrailRenderer::Record(double now) {
    now_ = now;
    // Drop what has lived its time.
    while (count_ > 0 && now - At(0).time > time) {
        head_ = (head_ + 1) % kMaxPoints;
        --count_;
    }
    current_ = transform().position();
    hasCurrent_ = true;
    if (!emitting) return;
    // Skipping short moves saves slots; the strip still reaches the object because current_ was
    // updated above.
    if (count_ > 0 && (current_ - At(count_ - 1).position).Length() < minVertexDistance) return;
    if (count_ == kMaxPoints) {  // full: the oldest point goes
        head_ = (head_ + 1) % kMaxPoints;
        --count_;
    }
    points_[(head_ + count_) % kMaxPoints] = {current_, now};
    ++count_;
}

int TrailRenderer::BuildStrip(Vec3 eye, std::vector<TrailVertex>& out) const {
    // The strip runs from the head (the object, newest) to the tail (oldest).
    int n = count_ + (hasCurrent_ && emitting ? 1 : 0);
    if (n < 2 || time <= 0) return 0;
    auto pointAt = [&](int k) -> Vec3 {  // k = 0 is the head
        if (hasCurrent_ && emitting) return k == 0 ? current_ : At(count_ - k).position;
        return At(count_ - 1 - k).position;
    };
    auto ageAt = [&](int k) -> double {
        if (hasCurrent_ && emitting) return k == 0 ? 0.0 : now_ - At(count_ - k).time;
        return now_ - At(count_ - 1 - k).time;
    };
    Color tint = sharedMaterial ? sharedMaterial->color() : Color::White();
    size_t first = out.size();
    Vec3 prevL, prevR;
    uint32_t prevC = 0;
    float prevU = 0;
    for (int k = 0; k < n; ++k) {
        Vec3 p = pointAt(k);
        // The last point has no successor and reuses the direction of the segment before it, which
        // exists because n is at least 2.
        Vec3 along = k + 1 < n ? pointAt(k + 1) - p : p - pointAt(k - 1);
        if (along.SqrLength() < 1e-12f) along = {1, 0, 0};
        Vec3 side = Vec3::Cross(along, eye - p).Normalized();
        float f = std::clamp(float(ageAt(k) / time), 0.0f, 1.0f);
        float w = (startWidth + (endWidth - startWidth) * f) * 0.5f;
        Color c = Color::LerpUnclamped(startColor, endColor, f);
        c = {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
        uint32_t pc = PackRgba(c);
        Vec3 l = p + side * w, r = p - side * w;
        float u = f;
        // Two triangles join each point to the previous one, so n points append (n - 1) * 6
        // vertices.
        if (k > 0) {
            out.push_back({prevL, {prevU, 1}, prevC});
            out.push_back({prevR, {prevU, 0}, prevC});
            out.push_back({r, {u, 0}, pc});
            out.push_back({prevL, {prevU, 1}, prevC});
            out.push_back({r, {u, 0}, pc});
            out.push_back({l, {u, 1}, pc});
        }
        prevL = l;
        prevR = r;
        prevC = pc;
        prevU = u;
    }
    return int(out.size() - first);
}

}  // namespace engine
