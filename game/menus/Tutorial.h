// game/menus Tutorial: keeps the tutorial overlay of the game scene on screen for a
// short time after the run starts, then fades it out (0.6 s) and shows the game's
// interface. The timer counts frame time from 1 up to GameVariables::tempoTutorial, so
// the overlay goes tempoTutorial - 1 seconds in (3 s) and a pause holds it. An overlay
// hidden by a pause in the middle of its fade-out fades out again when it comes back. Depends on
// engine/core, CanvasGroupLerp and GameVariables.
//
// Scene data sets: `gameUI` (the interface shown when the overlay goes); the overlay's
// object carries a CanvasGroupLerp.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

class CanvasGroupLerp;

class Tutorial : public engine::Component {
public:
    float time = 1;  // seconds counted since the overlay started, from 1
    engine::Ref<CanvasGroupLerp> g;
    bool showedTutorial = false;  // the overlay has been dismissed
    engine::Ref<engine::Object> gameUI;

    // The overlay's fade-out, seconds.
    static constexpr float kFadeOut = 0.6f;

    void OnEnable() override;
    void OnStart() override;
    void OnUpdate() override;
};
