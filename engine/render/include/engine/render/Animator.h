// engine/render Animator: short authored clips started by named triggers.
// A clip animates channels of a pose (position and rotation offsets in the object's
// own space, a scale factor, a field-of-view offset for cameras, an opacity for
// interface panels) and may fire named events at set times. The pose is applied on
// top of the object's transform when it is drawn and never written into the
// transform, so whatever moves the object (the camera follow) keeps doing so and the
// object is back at that position as soon as a clip ends.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {

enum class AnimChannel {
    OffsetX,
    OffsetY,
    OffsetZ,  // local position offset
    RotX,
    RotY,
    RotZ,         // local rotation offset, degrees
    Scale,        // uniform scale factor
    FieldOfView,  // degrees added to a camera's field of view
    Opacity       // interface group opacity, 0..1
};

struct AnimKey {
    float time;
    float value;
};

struct AnimCurve {
    AnimChannel channel;
    std::vector<AnimKey> keys;  // rising time
    // Eased between keys (zero slope at each key) rather than straight lines.
    bool smooth = true;
    float Evaluate(float t) const;
};

struct AnimationEventKey {
    float time;
    std::string name;
};

struct AnimationClip {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimCurve> curves;
    std::vector<AnimationEventKey> events;

    AnimationClip& Curve(AnimChannel channel, std::vector<AnimKey> keys, bool smooth = true);
    AnimationClip& Event(float time, std::string name);
};

struct AnimatedPose {
    Vec3 offset;
    Vec3 euler;
    float scale = 1;
    float fieldOfView = 0;
    float opacity = 1;
    bool IsRest() const { return offset == Vec3{} && euler == Vec3{} && scale == 1 && fieldOfView == 0; }
};

// Ready-made clips for the game scene.
namespace clips {
// The camera moves in along its view and narrows its view a little, then returns.
AnimationClip CameraZoom();
// A short decaying shake of the camera after a hit.
AnimationClip CameraCol();
// The prize message panel pops in, holds, and fades away again.
AnimationClip PanelShow();
}  // namespace clips

class Animator : public Component {
public:
    // `trigger` starts `clip`. Adding a clip under a name that exists replaces it.
    void AddClip(std::string trigger, AnimationClip clip);
    bool HasTrigger(std::string_view trigger) const;

    // The clip starts (again, from its beginning) at this animator's next update.
    void SetTrigger(std::string_view trigger);
    void ResetTrigger(std::string_view trigger);
    // Starts a clip at once by its trigger name.
    void Play(std::string_view trigger);
    void Stop();

    bool isPlaying() const { return current_ >= 0; }
    const std::string& currentClip() const;
    float playTime() const { return time_; }

    // The pose this frame; `restPose` when nothing plays.
    const AnimatedPose& pose() const { return pose_; }
    AnimatedPose restPose;
    bool useUnscaledTime = false;
    float speed = 1;

    // Named events of the clips, in time order, as playback passes them.
    engine::Event<const std::string&> onAnimationEvent;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    // Advances by `dt` seconds (OnUpdate does this with frame time).
    void Advance(float dt);

private:
    struct Entry {
        std::string trigger;
        AnimationClip clip;
        bool pending = false;
    };
    void Start(int index);
    void Sample();

    std::vector<Entry> clips_;
    int current_ = -1;
    float time_ = 0;
    AnimatedPose pose_;
    bool warnedUnknown_ = false;
};

}  // namespace engine
