/*
 * Turns each "Point" collider that enters the trigger into one LostStreak call, or into nothing
 * without a controller.
 */
#include "game/track/PlayerBackTrigger.h"

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "game/values/RunReports.h"

void PlayerBackTrigger::OnStart() {
    if (!controller) controller = scene().FindObjectOfType<RunReports>();
}

void PlayerBackTrigger::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().CompareTag("Point") && controller) controller->LostStreak();
}
