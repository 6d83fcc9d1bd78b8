// game/menus BackbutonPhone: gives the back key (Escape, the phone's back key, the
// gamepad's back button) the meaning of one button of the current screen: pressing it
// clicks that button, exactly as a tap would. A press that closed an open list is left
// alone. Without a button the key does nothing here.
// Depends on engine/input and engine/ui.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class Button;
}

class BackbutonPhone : public engine::Component {
public:
    engine::Ref<engine::Button> copyInvoke;

    void SetButton(engine::Button* b) { copyInvoke = b; }
    void OnUpdate() override;
};
