/*
 * Plays short keyframed clips chosen by trigger name and turns the current one into a pose.
 * SetTrigger only flags a clip, which the next Advance (run by OnUpdate) starts, while Play starts
 * it at once. From then on Advance moves the clip's clock, fires the events it passed and has
 * Sample rebuild pose_ from restPose and the curves. current_ is an index into clips_, or -1 when
 * nothing plays.
 */
#include "engine/render/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/RenderWorld.h"

namespace engine {

// Keys must be given in rising time order, as nothing here sorts them; times outside them hold the
// first or last value. With keys {0, 0} and {0.12, 1.2}, t = 0.03 gives u = 0.25 and so 0.3 when
// linear; smooth eases u to 0.156 and gives about 0.19.
float AnimCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const AnimKey& a = keys[i - 1];
        const AnimKey& b = keys[i];
        if (t <= b.time) {
            float span = b.time - a.time;
            float u = span > 0 ? (t - a.time) / span : 1;
            if (smooth) u = u * u * (3 - 2 * u);
            return a.value + (b.value - a.value) * u;
        }
    }
    return keys.back().value;
}

AnimationClip& AnimationClip::Curve(AnimChannel channel, std::vector<AnimKey> keys, bool smooth) {
    curves.push_back({channel, std::move(keys), smooth});
    return *this;
}

AnimationClip& AnimationClip::Event(float time, std::string eventName) {
    events.push_back({time, std::move(eventName)});
    // Events may be added in any order; the stable sort lets those with equal times fire in the
    // order they were added.
    std::stable_sort(events.begin(), events.end(),
                     [](const AnimationEventKey& a, const AnimationEventKey& b) { return a.time < b.time; });
    return *this;
}

namespace clips {

AnimationClip CameraZoom() {
    AnimationClip c;
    c.name = "zoom";
    c.length = 0.45f;
    c.Curve(AnimChannel::OffsetZ, {{0, 0}, {0.12f, 1.2f}, {0.45f, 0}});
    c.Curve(AnimChannel::FieldOfView, {{0, 0}, {0.12f, -6}, {0.45f, 0}});
    return c;
}

// A shake: in each curve the peaks swap sign and shrink, and the value is back at 0 by 0.4, the
// clip's length.
AnimationClip CameraCol() {
    AnimationClip c;
    c.name = "col";
    c.length = 0.4f;
    c.Curve(AnimChannel::OffsetX,
            {{0, 0}, {0.04f, 0.35f}, {0.1f, -0.3f}, {0.17f, 0.2f}, {0.25f, -0.12f}, {0.32f, 0.05f}, {0.4f, 0}});
    c.Curve(AnimChannel::OffsetY, {{0, 0}, {0.05f, -0.25f}, {0.12f, 0.2f}, {0.2f, -0.1f}, {0.3f, 0.05f}, {0.4f, 0}});
    c.Curve(AnimChannel::RotZ, {{0, 0}, {0.06f, 2.5f}, {0.15f, -1.5f}, {0.25f, 0.8f}, {0.4f, 0}});
    return c;
}

AnimationClip PanelShow() {
    AnimationClip c;
    c.name = "show";
    c.length = 1.6f;
    c.Curve(AnimChannel::Scale, {{0, 0.3f}, {0.18f, 1.15f}, {0.3f, 1}, {1.3f, 1}, {1.6f, 0.9f}});
    c.Curve(AnimChannel::Opacity, {{0, 0}, {0.12f, 1}, {1.25f, 1}, {1.6f, 0}});
    return c;
}

}  // namespace clips

// A clip replaced under the same trigger keeps its index, so current_ stays valid, and its pending
// flag is left alone.
void Animator::AddClip(std::string trigger, AnimationClip clip) {
    for (Entry& e : clips_)
        if (e.trigger == trigger) {
            e.clip = std::move(clip);
            return;
        }
    clips_.push_back({std::move(trigger), std::move(clip), false});
}

bool Animator::HasTrigger(std::string_view trigger) const {
    for (const Entry& e : clips_)
        if (e.trigger == trigger) return true;
    return false;
}

void Animator::SetTrigger(std::string_view trigger) {
    for (Entry& e : clips_)
        if (e.trigger == trigger) {
            e.pending = true;
            return;
        }
    if (!warnedUnknown_) {
        warnedUnknown_ = true;  // once per animator: a missing clip would flood the log
        Log::Warning("Animator on \"" + gameObject().name + "\" has no trigger \"" + std::string(trigger) + "\"");
    }
}

void Animator::ResetTrigger(std::string_view trigger) {
    for (Entry& e : clips_)
        if (e.trigger == trigger) e.pending = false;
}

// Skips the wait for the next Advance, so handlers of events at time 0 run inside this call. An
// unknown trigger is ignored without a warning.
void Animator::Play(std::string_view trigger) {
    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].trigger == trigger) {
            clips_[i].pending = false;
            Start(int(i));
            return;
        }
}

void Animator::Stop() {
    current_ = -1;
    time_ = 0;
    pose_ = restPose;
}

// Gives the trigger the clip was added under, not the clip's own name. The static empty string
// lets the idle case return a reference too.
const std::string& Animator::currentClip() const {
    static const std::string none;
    return current_ >= 0 ? clips_[current_].trigger : none;
}

void Animator::Start(int index) {
    current_ = index;
    time_ = 0;
    // Events at time 0 fire as the clip starts.
    for (const AnimationEventKey& ev : clips_[index].clip.events)
        if (ev.time <= 0) onAnimationEvent.Invoke(ev.name);
    Sample();
}

void Animator::OnCreate() { pose_ = restPose; }

void Animator::OnEnable() { scene().System<RenderWorld>().Add(this); }
// Pending flags are not cleared here, so a trigger set before disabling still starts its clip at
// the next Advance.
void Animator::OnDisable() {
    scene().System<RenderWorld>().Remove(this);
    Stop();
}

void Animator::OnUpdate() { Advance((useUnscaledTime ? Time::unscaledDeltaTime : Time::deltaTime) * speed); }

void Animator::Advance(float dt) {
    // The last trigger set wins when several are pending.
    int next = -1;
    // The clip latest in clips_ wins, whatever order the triggers were set in; the other flags are
    // dropped, not queued.
    for (size_t i = 0; i < clips_.size(); ++i)
        if (clips_[i].pending) {
            clips_[i].pending = false;
            next = int(i);
        }
    if (next >= 0) {
        Start(next);
        return;  // a clip starts on its first frame, like any timed effect
    }
    if (current_ < 0) {
        pose_ = restPose;
        return;
    }
    const AnimationClip& clip = clips_[current_].clip;
    float before = time_;
    time_ += dt;
    int playing = current_;
    // The range leaves out `before` and includes time_, so consecutive steps do not fire one event
    // twice. Events at time 0 fall outside it and belong to Start.
    for (const AnimationEventKey& ev : clip.events)
        if (ev.time > before && ev.time <= time_) {
            onAnimationEvent.Invoke(ev.name);
            if (current_ != playing) return;  // an event handler started another clip
        }
    if (time_ >= clip.length) {
        if (clip.loop && clip.length > 0) {
            // Keeps the overshoot, so the loop does not drift: at length 0.4, a time of 0.45
            // becomes 0.05. A length of 0 would make fmod return NaN, hence the test above.
            time_ = std::fmod(time_, clip.length);
        } else {
            // The last frame is not held: PanelShow ends at opacity 0, and then the pose is
            // restPose again. A look that must last after the clip has to be in restPose.
            Stop();
            return;
        }
    }
    Sample();
}

// Starting from restPose gives channels without a curve their rest value. A curve replaces the
// rest value instead of adding to it, and if two curves share a channel the later one wins.
void Animator::Sample() {
    pose_ = restPose;
    if (current_ < 0) return;
    for (const AnimCurve& c : clips_[current_].clip.curves) {
        float v = c.Evaluate(time_);
        switch (c.channel) {
            case AnimChannel::OffsetX: pose_.offset.x = v; break;
            case AnimChannel::OffsetY: pose_.offset.y = v; break;
            case AnimChannel::OffsetZ: pose_.offset.z = v; break;
            case AnimChannel::RotX: pose_.euler.x = v; break;
            case AnimChannel::RotY: pose_.euler.y = v; break;
            case AnimChannel::RotZ: pose_.euler.z = v; break;
            case AnimChannel::Scale: pose_.scale = v; break;
            case AnimChannel::FieldOfView: pose_.fieldOfView = v; break;
            case AnimChannel::Opacity: pose_.opacity = v; break;
        }
    }
}

}  // namespace engine
