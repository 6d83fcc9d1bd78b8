/*
 * Fades a panel with coroutines that step a progress value by frame time and write it to the
 * group's alpha. Each fade sets its starting alpha before its first wait and ends on exactly 0 or
 * 1.
 */
#include "game/ui/CanvasGroupLerp.h"

#include "engine/core/Time.h"

engine::GroupOpacity* CanvasGroupLerp::group() {
    if (!_canvas) {
        engine::GroupOpacity* g = GetComponent<engine::GroupOpacity>();
        _canvas = g ? g : &gameObject().AddComponent<engine::GroupOpacity>();
    }
    return _canvas.get();
}

void CanvasGroupLerp::OnEnable() { StartRoutine(FadeIn()); }

void CanvasGroupLerp::OnStart() { group()->alpha = 0; }

void CanvasGroupLerp::FadeOut(float time, bool disable) {
    lerpTime = time;
    StartRoutine(FadeOutRoutine(disable));
}

void CanvasGroupLerp::FadeOutAndDisable() { StartRoutine(FadeOutRoutine(true)); }

engine::Routine CanvasGroupLerp::FadeIn() {
    float p = 0;
    group()->alpha = p;
    co_await engine::NextFrame{};
    for (;;) {
        // lerpTime is read on each frame, so a new value changes the speed of a fade under way.
        // With lerpTime 2, a frame of 0.5 s adds 0.25.
        p += engine::Time::deltaTime / lerpTime;
        if (p < 1) {
            group()->alpha = p;
            co_await engine::NextFrame{};
        } else {
            group()->alpha = 1;
            co_return;
        }
    }
}

engine::Routine CanvasGroupLerp::FadeOutRoutine(bool d) {
    float p = 1;
    group()->alpha = p;
    co_await engine::NextFrame{};
    for (;;) {
        p -= engine::Time::deltaTime / lerpTime;
        if (p > 0) {
            group()->alpha = p;
            co_await engine::NextFrame{};
        } else {
            group()->alpha = 0;
            if (d) gameObject().SetActive(false);
            co_return;
        }
    }
}
