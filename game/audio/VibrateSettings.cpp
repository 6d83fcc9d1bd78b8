/*
 * Carries the vibration choice between the toggle, the preference store and
 * GameVariables::vibrate. CheckVideoEffects brings the stored value to the flag and toggle,
 * OnChangeToogle takes the toggle's state to the flag and store, and both vibrate the device when
 * the result is on.
 */
#include "game/audio/VibrateSettings.h"

#include "engine/core/Prefs.h"
#include "engine/input/Haptics.h"
#include "engine/ui/Toggle.h"
#include "game/values/GameVariables.h"

namespace {
constexpr const char* kVibrateKey = "vibrate";
}

void VibrateSettings::CheckVideoEffects() {
    // With nothing stored, the flag and toggle keep their present values and no key is written.
    if (!engine::Prefs::HasKey(kVibrateKey)) return;
    engine::Toggle* toggle = vibrateToggle.get();
    // The toggle is set without its change event: that would store and vibrate again.
    if (engine::Prefs::GetInt(kVibrateKey) == 1) {
        GameVariables::vibrate = true;
        if (toggle) toggle->SetIsOnWithoutNotify(true);
        engine::Haptics::Vibrate();
    } else {
        if (toggle) toggle->SetIsOnWithoutNotify(false);
        GameVariables::vibrate = false;
    }
}

void VibrateSettings::OnChangeToogle() {
    engine::Toggle* toggle = vibrateToggle.get();
    if (!toggle) return;
    if (toggle->isOn()) {
        GameVariables::vibrate = true;
        engine::Prefs::SetInt(kVibrateKey, 1);
        engine::Haptics::Vibrate();
    } else {
        GameVariables::vibrate = false;
        engine::Prefs::SetInt(kVibrateKey, 0);
    }
}
