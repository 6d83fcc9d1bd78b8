// game/player CharacetMoviment: moves the ball. It runs along +x at a constant speed,
// written as the body's whole velocity every frame, and slides sideways between the
// three layers (z positions) in short eased changes while x keeps advancing. While a
// change runs no other can begin; requests wait as flags (touchLayerUp/Down, set by
// TouchInput) until the ball is free. A named-button or arrow-key press made during a
// change becomes such a request too (one waits at most; a press the other way
// replaces it); otherwise a press counts only on the frame it happens. It also
// reports obstacle hits to the run controller.
// Depends on engine/core, engine/physics, engine/input, engine/render (the camera's
// Animator), MyMusicController and the run it reports to (RunReports).
//
// Scene data sets: `corpo` (the ball's dynamic RigidBody), `music`, `controller`,
// `camAnimator`, the stored `horizontalSpeed`, and optionally `acel`,
// `changeLayerTime` and `OnChangeLayer` listeners.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class RigidBody;
class Animator;
}  // namespace engine
class MyMusicController;
class RunReports;

class CharacetMoviment : public engine::Component {
public:
    engine::Ref<engine::RigidBody> corpo;
    engine::Ref<MyMusicController> music;
    float horizontalSpeed = 6;  // units per second along +x
    float acel = 0;             // speed factor; below 0.9 counts as 1
    int layer = 1;              // 1 to 3: the layer the ball is in or moving to
    bool isChangingLayer = false;
    bool canChangeLayers = true;
    float changeLayerTime = 0.25f;  // seconds of frame time per change
    bool touchLayerUp = false;      // towards layer 3 (z decreasing)
    bool touchLayerDown = false;    // towards layer 1
    engine::Event<> OnChangeLayer;
    engine::Ref<RunReports> controller;
    engine::Ref<engine::Animator> camAnimator;

    void OnStart() override;
    void OnUpdate() override;
    void OnContactBegin(const engine::Contact& contact) override;

    void CheckLayers();
    void UpLayer();
    void DownLayer();
    void SetCharLayer();
    void SetCharLayer(int l);
    void SetStartSpeed();
    void SetCanChanceLayers(bool n) { canChangeLayers = n; }
    void SetSpeed(engine::Vec3 speed);
    void SetSpeedX(float speedX);
    // The run's speed, set as each run starts (bound to the run controller's onStart):
    // the stored speed times RunTuning::kRunSpeedUp.
    void EVENT_StartRunSpeed();
    // Stops where it stands and takes no more lane changes (bound to the run
    // controller's onCannotStart).
    void EVENT_StopRun();
    void ZerarSpeed(float time);

    // The x speed this frame's velocity gets.
    float CurrentSpeedX() const { return horizontalSpeed * (acel >= 0.9f ? acel : 1.0f); }

private:
    engine::Routine ChangeLayerRoutine(float time);
    engine::Routine ZerarSpeedRoutine(float time);
};
