// game/ui UI motion: three behaviours any interface element may carry, all on frame
// time and the game clock (engine Time::time), so a paused game holds them.
//   UiAnimations         pops the element in (its scale along `curveScale`, after a delay
//                        that can grow with its place among its siblings), pulses it in
//                        a loop, or shrinks it away and switches it off
//   UiAnimationLevitate  bobs the element along a direction on a sine wave
//   UIAnimationsPostion  drifts the element along a direction at a slightly random
//                        speed and puts it back at its start once it has gone too far
// Depends on engine/core (routines, random) and engine/ui (rectangles, group opacity,
// curves).
//
// Scene data sets the fields below; buttons call UiAnimations::DisableObj.
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/AnimationCurve.h"
#include "engine/ui/GroupOpacity.h"
#include "engine/ui/UiRect.h"

class UiAnimations : public engine::Component {
public:
    bool runOnStart = false;   // pop in on the first frame, and allow it from the other start points
    bool runOnAwake = false;   // run the start logic already when the element is created
    bool runOnEnable = true;   // restart each time the element is switched on (after the app's first second)
    bool runOnDisable = true;  // DisableObj shrinks the element away before switching it off
    bool loop = false;         // pulse in a loop instead of popping in
    // Progress 0..1 to the element's uniform scale. Unauthored: an eased rise from 0 to 1.
    engine::AnimationCurve curveScale = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float animationTime = 0.5f;             // seconds of one pop-in, one pulse, one shrink-away
    float startDelay = 0;                   // seconds before the pop-in
    bool deleyBaseOnChildPosition = false;  // the delay times the element's sibling index
    engine::Ref<engine::UiRect> rect;       // what is scaled

    // Bound to buttons: shrinks the element away and switches it off, when runOnDisable
    // is set and the app has run for more than a second; otherwise nothing.
    void DisableObj();
    void StartAnimations();

    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;

    engine::Routine RoutineAnimation();
    engine::Routine LoopAnimation();
    engine::Routine RoutineAnimationDisable();

private:
    void TakeRect();
    void SetScaleAt(float p);
    void SetOpacity(float a);
};

class UiAnimationLevitate : public engine::Component {
public:
    float amplitude = 0;              // largest offset from the rest position, interface units
    float velocity = 0;               // radians per second
    float randomStart = 0;            // phase, radians; drawn from -5..5 on the first frame
    engine::Vec3 direction{0, 1, 0};  // authored at most 1 long

    void OnStart() override;
    void OnUpdate() override;

private:
    engine::Vec3 _startPos;  // the rest position (local)
    engine::Ref<engine::UiRect> rect;
    float a = 0;  // the current signed offset along direction
};

class UIAnimationsPostion : public engine::Component {
public:
    float velocity = 4;           // units per second
    float velocityVariation = 1;  // the speed varies by up to this either way; authored non-negative
    float maxDistance = 100;      // units from startPos before it jumps back
    engine::Vec3 direction;       // its length scales the speed
    engine::Vec3 startPos;        // world position it returns to; (0, 0, 0): where it stands on its first frame

    void OnStart() override;
    void OnUpdate() override;

private:
    engine::Ref<engine::UiRect> t;
    float _velocity = 0;  // the current speed offset
};
