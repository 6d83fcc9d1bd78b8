/*
 * Runs one coroutine that moves the image's opacity from At(0) to At(1) over animationTime, then
 * sets finishedAnimation.
 */
#include "game/ui/ImageOpacityLerp.h"

#include "engine/core/Time.h"

void ImageOpacityLerp::OnStart() {
    _img = GetComponent<engine::Image>();
    StartRoutine(Fade());
}

void ImageOpacityLerp::SetOpacity(float a) {
    if (engine::Image* img = _img.get()) img->color.a = a;
}

engine::Routine ImageOpacityLerp::Fade() {
    if (!runOnStart || !_img) co_return;
    _img->SetEnabled(true);
    finishedAnimation = false;
    SetOpacity(At(0));
    float p = 0;
    SetOpacity(At(p));
    co_await engine::NextFrame{};
    for (;;) {
        p += engine::Time::deltaTime / animationTime;
        if (p <= 1) {
            SetOpacity(At(p));
            co_await engine::NextFrame{};
        } else {
            // Progress has passed 1 here, so the end value is written exactly: 1 fading in, 0
            // fading out.
            SetOpacity(At(1));
            finishedAnimation = true;
            co_return;
        }
    }
}
