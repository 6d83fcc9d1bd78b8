// engine/render TrailRenderer: the streak left behind a moving object. Points are
// dropped as the object moves and fade out after `time` seconds of frame time (so a
// paused game freezes the trail). The strip always faces the camera, is coloured
// from startColor at the object to endColor at the tail, and stretches its
// material's "baseMap" (a skin's colour strip) along its length.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Material.h"

namespace engine {

struct TrailVertex {
    Vec3 position;
    Vec2 uv;
    uint32_t color;
};

class TrailRenderer : public Component {
public:
    static constexpr int kMaxPoints = 512;

    TrailRenderer();

    float time = 1;  // seconds a point lives
    float startWidth = 0.6f;
    float endWidth = 0.0f;
    Color startColor = Color::White();
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;
    bool emitting = true;
    std::shared_ptr<Material> sharedMaterial;

    // Removes every point (a restarted run starts with no streak).
    void Clear();
    // Points laid so far, newest last; the object's own position is the head.
    int positionCount() const { return count_; }
    Vec3 GetPosition(int index) const;

    // Appends the strip as triangles (three vertices each) to `out`, facing `eye`.
    // Returns the number of vertices added.
    int BuildStrip(Vec3 eye, std::vector<TrailVertex>& out) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnLateUpdate() override;
    // Records the current position at frame time `now` (OnLateUpdate does this).
    void Record(double now);

private:
    struct Point {
        Vec3 position;
        double time;
    };
    const Point& At(int i) const { return points_[(head_ + i) % kMaxPoints]; }
    std::vector<Point> points_;  // ring buffer, kMaxPoints long
    int head_ = 0;               // oldest
    int count_ = 0;
    double now_ = 0;
    Vec3 current_;
    bool hasCurrent_ = false;
};

}  // namespace engine
