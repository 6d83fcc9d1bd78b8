/*
 * Answers obstacle hits from two physics callbacks, both of which fire the hook before the
 * particle burst. Solid contacts leave the obstacle alone, while trigger entries also remove it.
 */
#include "game/track/Life.h"

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"

void Life::OnContactBegin(const engine::Contact& contact) {
    if (!gameObject().CompareTag("Player") || !contact.gameObject().CompareTag("Obstacule")) return;
    OnObstaculeCollision.Invoke();
    EVENT_ColisionParticles();
}

void Life::OnTriggerEnter(engine::Collider& other) {
    if (!gameObject().CompareTag("Player") || !other.gameObject().CompareTag("Obstacule")) return;
    OnObstaculeCollision.Invoke();
    // Disabled ahead of the Destroy call, so the obstacle stops colliding without depending on
    // when it is actually removed.
    other.SetEnabled(false);
    scene().Destroy(&other.gameObject());
    EVENT_ColisionParticles();
}

void Life::EVENT_InstantiateDestroyParticles() {
    scene().Instantiate(DestroyParticles, transform().position(), engine::Quat::Identity(), nullptr, gameObject().name);
}

void Life::EVENT_ColisionParticles() {
    scene().Instantiate(colisionParticles, transform().position(), engine::Quat::Identity(), nullptr,
                        gameObject().name);
}

void Life::ANIM_EVENT_Destroy() { scene().Destroy(&gameObject()); }
