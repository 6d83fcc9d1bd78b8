/*
 * Moves interface elements frame by frame. One component scales its element in routines: the entry
 * points test their own flags, StartAnimations picks the endless pulse or the single pop-in, and
 * DisableObj runs a shrink that ends by switching the object off. The other two shift their
 * element in OnUpdate from positions taken in OnStart.
 */
#include "game/ui/UiAnimations.h"

#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/Time.h"

namespace {
// The app's first second starts nothing from the enable and disable points: the scene
// is still settling in then.
bool PastFirstSecond() { return engine::Time::time > 1.0; }
}  // namespace

// ---- UiAnimations ------------------------------------------------------------------------

void UiAnimations::TakeRect() {
    if (!rect) rect = GetComponent<engine::UiRect>();
}

void UiAnimations::SetScaleAt(float p) {
    // The curve's value replaces the local scale on all three axes, so an authored scale is not
    // kept.
    const float s = curveScale.Evaluate(p);
    transform().SetLocalScale({s, s, s});
}

void UiAnimations::SetOpacity(float a) {
    engine::GroupOpacity* g = GetComponent<engine::GroupOpacity>();
    if (!g) g = &gameObject().AddComponent<engine::GroupOpacity>();
    g->alpha = a;
}

void UiAnimations::OnCreate() {
    if (!runOnAwake) return;
    TakeRect();
    if (runOnStart) SetOpacity(0);
    StartAnimations();
}

void UiAnimations::OnEnable() {
    if (runOnEnable && PastFirstSecond()) StartAnimations();
}

void UiAnimations::OnStart() {
    if (!runOnStart) return;
    TakeRect();
    SetOpacity(0);
    StartAnimations();
}

// With loop and runOnStart both off nothing starts, so runOnAwake or runOnEnable alone shows no
// motion; loop wins when both are set.
void UiAnimations::StartAnimations() {
    if (loop)
        StartRoutine(LoopAnimation());
    else if (runOnStart)
        StartRoutine(RoutineAnimation());
}

void UiAnimations::DisableObj() {
    if (runOnDisable && PastFirstSecond()) StartRoutine(RoutineAnimationDisable());
}

engine::Routine UiAnimations::RoutineAnimation() {
    SetScaleAt(0);
    SetOpacity(0);
    float d = startDelay;
    // Staggers siblings: with startDelay 0.1, index 0 starts at once and index 3 waits 0.3
    // seconds.
    if (deleyBaseOnChildPosition) d = startDelay * static_cast<float>(transform().GetSiblingIndex());
    if (d > 0) co_await engine::WaitSeconds(d);
    SetOpacity(1);
    float p = 0;
    SetScaleAt(p);
    co_await engine::NextFrame{};
    for (;;) {
        // At 60 frames per second and 0.5 seconds, p grows by about 0.033 a frame; it can
        // overshoot 1, so the end scale is set after the loop.
        p += engine::Time::deltaTime / animationTime;
        if (p >= 1) break;
        SetScaleAt(p);
        co_await engine::NextFrame{};
    }
    SetScaleAt(1);
}

engine::Routine UiAnimations::LoopAnimation() {
    float p = 0;
    for (;;) {
        SetScaleAt(p);
        co_await engine::NextFrame{};
        p += engine::Time::deltaTime / animationTime;
        // The negated test also catches NaN, which 0 / 0 gives when frame time and animationTime
        // are both zero.
        if (!(p < 1)) p = 0;  // the excess is dropped: every pulse starts from rest
    }
}

engine::Routine UiAnimations::RoutineAnimationDisable() {
    SetScaleAt(1);
    float p = 1;
    SetScaleAt(p);
    co_await engine::NextFrame{};
    for (;;) {
        p -= engine::Time::deltaTime / animationTime;
        if (p <= 0) break;
        SetScaleAt(p);
        co_await engine::NextFrame{};
    }
    SetScaleAt(0);
    // Comes before the scale reset so the full size does not flash up; no await lies between, so
    // the reset still runs.
    gameObject().SetActive(false);
    // Full size for the next time it is switched on.
    transform().SetLocalScale({1, 1, 1});
}

// ---- UiAnimationLevitate -------------------------------------------------------------------

void UiAnimationLevitate::OnStart() {
    rect = GetComponent<engine::UiRect>();
    _startPos = transform().localPosition();
    randomStart = engine::Random::Range(-5.0f, 5.0f);
}

void UiAnimationLevitate::OnUpdate() {
    // Offsets start from the rest position each frame, so rounding does not build up; amplitude 10
    // along (0, 1, 0) swings y by 10 either way.
    a = amplitude * static_cast<float>(std::sin(randomStart + engine::Time::time * velocity));
    transform().SetLocalPosition(_startPos + direction * a);
}

// ---- UIAnimationsPostion -----------------------------------------------------------------

void UIAnimationsPostion::OnStart() {
    t = GetComponent<engine::UiRect>();
    if (startPos == engine::Vec3{}) startPos = transform().position();
    _velocity = engine::Random::Range(-velocityVariation, velocityVariation);
}

void UIAnimationsPostion::OnUpdate() {
    transform().SetPosition(transform().position() + direction * ((velocity + _velocity) * engine::Time::deltaTime));
    // Distance counts from startPos, even if the element began elsewhere. With the default speeds,
    // 3 to 5 units per second, and a direction 1 long, 100 units take 20 to 33 seconds.
    if ((transform().position() - startPos).Length() > maxDistance) {
        transform().SetPosition(startPos);
        _velocity = engine::Random::Range(-velocityVariation, velocityVariation);
    }
}
