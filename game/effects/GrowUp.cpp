/*
 * Keeps an object flat and its renderer off until the ball is close, then scales it up and
 * schedules its removal. One routine polls the distance and hands over to a second that grows the
 * object frame by frame.
 */
#include "game/effects/GrowUp.h"

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"

void GrowUp::OnStart() {
    if (!player) player = scene().FindWithTag("Player");
    engine::Vec3 s = transform().localScale();
    // The full height has to be read before the scale is flattened two lines down.
    _FinalSize = s.y;
    _InitYPos = transform().position().y;
    transform().SetLocalScale({s.x, yInitSize, s.z});
    StartRoutine(ApproachWatch());
}

engine::Routine GrowUp::ApproachWatch() {
    shape_ = gameObject().GetComponentInChildren<engine::MeshRenderer>(true);
    if (shape_) shape_->SetEnabled(false);
    for (;;) {
        // Without a ball the watch keeps polling and growth does not start.
        if (player && (player->transform().position() - transform().position()).Length() <= minPlayerDistance) break;
        co_await engine::WaitSeconds(wait);
    }
    StartRoutine(Grow());
}

engine::Routine GrowUp::Grow() {
    if (shape_) shape_->SetEnabled(true);
    for (float t = 0; t <= 1; t += engine::Time::deltaTime / growTime) {
        engine::Vec3 s = transform().localScale();
        const float y = yInitSize + (_FinalSize - yInitSize) * engine::mathf::Smootherstep(t);
        transform().SetLocalScale({s.x, y, s.z});
        engine::Vec3 p = transform().position();
        // Lifting by half the height keeps the base of a centred, unit-high shape in place: at y
        // scale 2 its centre is 1 above the start.
        transform().SetPosition({p.x, _InitYPos + y * 0.5f, p.z});
        co_await engine::NextFrame{};
    }
    scene().Destroy(&gameObject(), time);
}
