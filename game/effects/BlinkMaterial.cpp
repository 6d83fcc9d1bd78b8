/*
 * Two routines do the work: a watch that polls the player's x distance, and a blink that moves the
 * material colour there and back. isBlinking links them: Blink sets it, BlinkRoutine clears it at
 * its end, and the watch starts nothing while it is set.
 */
#include "game/effects/BlinkMaterial.h"

#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"

void BlinkMaterial::OnStart() {
    if (!r) r = GetComponent<engine::MeshRenderer>();
    if (r) initColor = r->material().color();
    if (blinkWhenPlayerIsNear) {
        if (!player) player = scene().FindWithTag("Player");
        StartRoutine(PassWatch());
    }
}

void BlinkMaterial::Blink() {
    isBlinking = true;
    StartRoutine(BlinkRoutine());
}

engine::Routine BlinkMaterial::PassWatch() {
    for (;;) {
        // Repeated on each pass while unset, so a player that appears after the start is still
        // found.
        if (!player) player = scene().FindWithTag("Player");
        if (!isBlinking && player &&
            std::fabs(transform().position().x - player->transform().position().x) < playerMinDistance)
            Blink();
        co_await engine::WaitSeconds(wait);
    }
}

engine::Routine BlinkMaterial::BlinkRoutine() {
    // Each fade gets half the time: with blinkTime 0.5 a frame of 0.05 seconds moves c by 0.05 /
    // 0.25 = 0.2.
    const float half = blinkTime / 2;
    float c = 0;
    while (c < 1) {
        if (r) r->material().color(engine::Color::Lerp(initColor, BlinkColor, c));
        co_await engine::NextFrame{};
        c += engine::Time::deltaTime / half;
    }
    // Held at the blink colour itself, not at the last step short of it.
    c = 1;
    if (r) r->material().color(BlinkColor);
    co_await engine::WaitSeconds(blinkTimeStop);
    for (;;) {
        c -= engine::Time::deltaTime / half;
        if (c <= 0) break;
        if (r) r->material().color(engine::Color::Lerp(initColor, BlinkColor, c));
        co_await engine::NextFrame{};
    }
    if (r) r->material().color(initColor);
    isBlinking = false;
}
