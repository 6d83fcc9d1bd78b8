// game/menus PauseMenu: turns the pause panel's showing and hiding into two hooks,
// OnGamePause and OnGameUnpause, that the scene data binds to the run's pause
// operations and to the panel's effects. While the panel is shown, the back key
// (escape, the gamepad's back button: the "Back" input button) hides it, so the key
// that paused also resumes. The press that showed the panel is not taken as a second
// one in the same frame, nor one that closed an open dropdown list, nor one made while a
// screen opened from the panel stands over it. Depends on engine/core, engine/input and
// engine/ui (the focus, which closes lists and shows which screen is on top).
//
// Scene data sets: the hooks' bindings; the component sits on the panel's own object
// (buttons show and hide that object).
#pragma once
#include <cstdint>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

class PauseMenu : public engine::Component {
public:
    engine::Event<> OnGamePause;    // the panel was shown
    engine::Event<> OnGameUnpause;  // the panel was hidden (not when its scene ends)

    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    bool Holds(const engine::Object& o) const;
    int64_t shownOnFrame_ = -1;
};
