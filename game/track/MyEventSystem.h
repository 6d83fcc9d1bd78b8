// game/track MyEventSystem: turns the moments of an object's life (first frame, enabled,
// disabled, app quit) into event hooks for the scene data, plus two hooks that
// animations and other hooks can fire. Enabling and disabling fire nothing until
// `runAfterTime` seconds after the scene loaded, so a scene's own set-up does not
// trigger them.
// Depends on engine/core.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Object.h"

class MyEventSystem : public engine::Component {
public:
    engine::Event<> myActions;
    engine::Event<> myActions2;
    engine::Event<> onStart;
    engine::Event<> onEnable;
    engine::Event<> onDisable;
    engine::Event<> onClose;
    float runAfterTime = 0;

    void OnStart() override { onStart.Invoke(); }
    void OnEnable() override;
    void OnDisable() override;
    void OnAppQuit() override { onClose.Invoke(); }

    void MyActionsInvoke() { myActions.Invoke(); }
    void MyActions2Invoke() { myActions2.Invoke(); }
    void EVENT_InstantiateAtThisPosition(const engine::Template& t);
};
