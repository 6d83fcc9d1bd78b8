/*
 * Each frame handles layer requests first, then rewrites the body's velocity from horizontalSpeed,
 * so a change of speed lasts only if it reaches that field. UpLayer and DownLayer set the new
 * layer and isChangingLayer at once; ChangeLayerRoutine then slides z there and clears the flag,
 * which lets CheckLayers take a waiting request. An obstacle hit is passed on to the run as a lost
 * life and a lost streak.
 */
#include "game/player/CharacetMoviment.h"

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Animator.h"
#include "game/audio/MyMusicController.h"
#include "game/values/GameVariables.h"
#include "game/values/RunReports.h"
#include "game/values/RunTuning.h"

void CharacetMoviment::OnStart() {
    SetCharLayer();
    // Read after SetCharLayer, so the z it set survives this write of y.
    engine::Vec3 p = transform().position();
    transform().SetPosition({p.x, GameVariables::playerY, p.z});
}

void CharacetMoviment::OnUpdate() {
    CheckLayers();
    if (engine::RigidBody* body = corpo.get()) body->velocity = {CurrentSpeedX(), 0, 0};
}

void CharacetMoviment::CheckLayers() {
    using engine::Input;
    const bool pressUp = Input::GetButtonDown("LayerUp") || Input::GetKeyDown(engine::Key::Right);
    const bool pressDown = Input::GetButtonDown("LayerDown") || Input::GetKeyDown(engine::Key::Left);
    if (isChangingLayer) {
        // A player who presses twice asked for two moves: a press during a change waits
        // as a request, like a touch, one at most; the latest direction wins.
        if (pressUp) {
            touchLayerUp = true;
            touchLayerDown = false;
        } else if (pressDown) {
            touchLayerDown = true;
            touchLayerUp = false;
        }
        return;
    }
    if (!canChangeLayers) return;  // requests wait; presses while changes are barred go
    // Up is tested first and wins when both directions are asked for on one frame.
    if (pressUp || touchLayerUp) {
        UpLayer();
        return;
    }
    if (pressDown || touchLayerDown) DownLayer();
}

void CharacetMoviment::UpLayer() {
    // Requests are dropped even at the edge layer; one kept there would be tried again every frame
    // and hold back a move down.
    touchLayerUp = false;
    touchLayerDown = false;
    if (layer + 1 > 3) return;
    layer += 1;
    isChangingLayer = true;
    StartRoutine(ChangeLayerRoutine(changeLayerTime));
}

void CharacetMoviment::DownLayer() {
    touchLayerUp = false;
    touchLayerDown = false;
    if (layer - 1 < 1) return;
    layer -= 1;
    isChangingLayer = true;
    StartRoutine(ChangeLayerRoutine(changeLayerTime));
}

engine::Routine CharacetMoviment::ChangeLayerRoutine(float time) {
    OnChangeLayer.Invoke();
    if (MyMusicController* m = music.get()) m->PlayEventWhooshPlayer();
    // Both ends are fixed for the whole slide. With a time of 0.25 s and frames of 0.0625 s, t
    // takes the values 0, 0.25, 0.5 and 0.75, and the move after the loop covers 1.
    const float startZ = transform().position().z;
    const float targetZ = GameVariables::GetLayerPos(layer);
    float t = 0;
    // A physics position move, so the slide is swept for contacts; on the dynamic
    // ball the step adds its velocity move on top, so x keeps running.
    auto moveTo = [this](float z) {
        // x is read anew on each move, so the slide keeps the distance run meanwhile.
        engine::Vec3 p = transform().position();
        if (engine::RigidBody* body = corpo.get())
            body->MovePosition({p.x, p.y, z});
        else
            transform().SetPosition({p.x, p.y, z});
    };
    for (;;) {
        moveTo(engine::mathf::LerpUnclamped(startZ, targetZ, engine::mathf::Smootherstep(t)));
        co_await engine::NextFrame{};
        // A zero duration finishes on the next frame instead of dividing by zero.
        t = time > 0 ? t + engine::Time::deltaTime / time : 1.0f;
        if (t >= 1) break;
    }
    // The loop leaves without a move once t reaches 1, so this puts the ball exactly on its layer.
    moveTo(targetZ);
    isChangingLayer = false;
}

void CharacetMoviment::SetCharLayer() {
    if (layer < 1 || layer > 3) return;
    engine::Vec3 p = transform().position();
    transform().SetPosition({p.x, p.y, GameVariables::GetLayerPos(layer)});
}

void CharacetMoviment::SetCharLayer(int l) {
    layer = l;
    SetCharLayer();
}

// Sets no speed: it puts the ball in layer 2.
void CharacetMoviment::SetStartSpeed() { SetCharLayer(2); }

// Holds until the next OnUpdate, which writes the velocity from horizontalSpeed again.
void CharacetMoviment::SetSpeed(engine::Vec3 speed) {
    if (engine::RigidBody* body = corpo.get()) body->velocity = speed;
}

void CharacetMoviment::SetSpeedX(float speedX) {
    if (engine::RigidBody* body = corpo.get()) body->velocity.x = speedX;
    horizontalSpeed = speedX;
}

void CharacetMoviment::ZerarSpeed(float time) { StartRoutine(ZerarSpeedRoutine(time)); }

// `v` is only a timer: horizontalSpeed keeps its value until v falls below 0, then becomes 0 in
// one step. With time 1 and frames of 0.25 s, v goes 0.75, 0.5, 0.25, 0, -0.25, so the stop comes
// on the fifth frame.
engine::Routine CharacetMoviment::ZerarSpeedRoutine(float time) {
    float v = 1;
    for (;;) {
        co_await engine::NextFrame{};
        v = time > 0 ? v - engine::Time::deltaTime / time : -1.0f;
        if (v < 0) break;
    }
    horizontalSpeed = 0;
}

// Scales the current value in place, so a second call on the same speed would multiply it again.
void CharacetMoviment::EVENT_StartRunSpeed() { horizontalSpeed *= RunTuning::kRunSpeedUp; }

void CharacetMoviment::EVENT_StopRun() {
    SetSpeedX(0);
    // Bars new changes only; a slide under way still runs to its end.
    SetCanChanceLayers(false);
}

void CharacetMoviment::OnContactBegin(const engine::Contact& contact) {
    engine::Object& other = contact.gameObject();
    if (!other.CompareTag("Obstacule")) return;
    if (engine::Animator* anim = camAnimator.get()) anim->SetTrigger("col");
    // The obstacle is removed on the hit, so it cannot cost another life.
    scene().Destroy(&other);
    if (RunReports* c = controller.get()) {
        c->EVENT_LostOneLife();
        c->LostStreak();
    }
}
