// engine/ui AnimationCurve: a value over time drawn through keyframes. Between two keys
// the curve is a cubic Hermite segment set by the keys' values and their out / in
// tangents (slopes in value per unit of time); before the first key and after the last
// it holds the end value. An infinite tangent holds the left key's value until the next
// key (a step).
#pragma once
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Flat at both ends: starts and ends at rest.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);

    // An empty curve reads 0; a NaN time reads the first key.
    float Evaluate(float t) const;

    // Returns the new key's index; keys stay in time order.
    int AddKey(Keyframe key);
    int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }
    void RemoveKey(int index);
    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }

private:
    std::vector<Keyframe> keys_;
};

}  // namespace engine
