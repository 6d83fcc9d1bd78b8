/*
 * Places a pickup in time with the music, then ends it in one of two ways: the ball touches it and
 * it scores, or the ball passes it and the streak is lost. Both outcomes go to RunReports, and
 * without one the pickup still moves, bursts and disappears.
 */
#include "game/scoring/PointsObject.h"

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "game/values/GameVariables.h"
#include "game/values/RunReports.h"

void PointsObject::OnStart() {
    if (!controller) controller = scene().FindObjectOfType<RunReports>();
    if (!player) player = scene().FindWithTag("Player");
    engine::Vec3 p = transform().position();
    initPos = p.x;
    // The factor scales the distance from x 0, while the two sync amounts shift it evenly. An
    // initPos of 100, a factor of 1.02 and sync amounts adding up to 0.5 put the pickup at 102.5.
    float x = initPos * (controller ? controller->PickupCorrection() : 1.0f);
    x = x + GameVariables::sincronization + GameVariables::fixedSincronization;
    transform().SetPosition({x, p.y, p.z});
    _destroyed = false;
}

void PointsObject::OnUpdate() {
    engine::Object* ball = player.get();
    if (!ball || _destroyed) return;
    const engine::Transform& bt = ball->transform();
    // Half the ball's x scale reaches its back edge: a ball of scale 1 at x 50 has passed every
    // pickup below 49.5.
    if (transform().position().x < bt.position().x - bt.lossyScale().x * 0.5f) {
        if (controller) controller->LostStreak();
        scene().Destroy(&gameObject(), 2.0f);
        // The object stays for two more seconds, and without this flag each frame of them would
        // cost the streak again.
        _destroyed = true;
    }
}

void PointsObject::OnTriggerEnter(engine::Collider& other) {
    // Removal waits for the end of the frame; a second overlap in the same frame must
    // not score twice.
    if (gameObject().IsBeingRemoved() || !other.gameObject().CompareTag("Player")) return;
    // Runs before the removal, since the burst takes its position and name from this object.
    EVENT_ColisionParticles();
    OnCollision.Invoke();
    if (controller) {
        controller->EarnPoints();
        controller->EarnStreak();
        if (isTheLastOne && controller->RunCamera())
            if (auto* anim = controller->RunCamera()->GetComponent<engine::Animator>()) anim->SetTrigger("zoom");
    }
    EVENT_DestroyThis();
}

void PointsObject::EVENT_ColisionParticles() {
    if (colisionParticles)
        scene().Instantiate(colisionParticles, transform().position(), engine::Quat::Identity(), nullptr,
                            gameObject().name);
}

void PointsObject::EVENT_DestroyThis() { scene().Destroy(&gameObject()); }
