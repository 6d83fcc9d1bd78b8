#include "game/track/PlayerBackTrigger.h"

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "game/core/GameController.h"

void PlayerBackTrigger::OnStart() {
    if (!controller) controller = scene().FindObjectOfType<GameController>();
}

void PlayerBackTrigger::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().CompareTag("Point") && controller) controller->LostStreak();
}
