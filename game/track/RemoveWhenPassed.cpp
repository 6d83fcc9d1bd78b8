/*
 * Compares x each frame: with `behind` 20 and the ball at 50, it goes below 30.
 */
#include "game/track/RemoveWhenPassed.h"

#include "engine/core/Scene.h"

void RemoveWhenPassed::OnStart() {
    if (!player) player = scene().FindWithTag("Player");
}

void RemoveWhenPassed::OnUpdate() {
    if (player && transform().position().x < player->transform().position().x - behind) scene().Destroy(&gameObject());
}
