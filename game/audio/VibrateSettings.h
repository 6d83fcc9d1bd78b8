// game/audio VibrateSettings: the vibration toggle. Keeps it in the preference store
// ("vibrate": 1 on, anything else off, missing leaves it on) and mirrors it into
// GameVariables::vibrate, which the run controller reads before it shakes the device.
// Depends on engine/core (Prefs), engine/ui (Toggle), engine/input (Haptics).
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class Toggle;
}

class VibrateSettings : public engine::Component {
public:
    engine::Ref<engine::Toggle> vibrateToggle;

    void CheckVideoEffects();
    void OnChangeToogle();
};
