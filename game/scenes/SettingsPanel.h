// game/scenes SettingsPanel: the settings a player changes from the game's pause panel
// and from the main menu (the three volumes, the control mode, vibration, the screen
// effects, the language), built once from the kit so both places look and behave alike.
// Depends on the kit and the settings behaviours (AudioSettings, VibrateSettings,
// VideoSettings, TouchInput, LanguageSettings).
#pragma once
#include "game/scenes/SceneKit.h"

class AudioSettings;
class LanguageSettings;
class TouchInput;
class VibrateSettings;
class VideoSettings;

struct SettingsControls {
    engine::Slider& master;
    engine::Slider& music;
    engine::Slider& sfx;
    engine::Dropdown& controlMode;  // option 0 one finger, 1 two fingers
    engine::Toggle& vibration;
    engine::Toggle& screenEffects;
    engine::Dropdown& language;  // option 0 English, 1 Portuguese
    VibrateSettings& vibrate;  // on the vibration toggle
    VideoSettings& video;      // on the screen effects toggle; its volume is the caller's to set
    LanguageSettings& languageSettings;  // on the language dropdown
    engine::Transform& column;  // the rows' column, for rows of the caller's own (its size is the caller's)
};

// A column of settings rows at `at` under `parent`, the sliders bound to `audio`.
SettingsControls BuildSettings(kit::Kit& kit, engine::Transform& parent, const kit::Place& at,
                               AudioSettings& audio);
// The control mode dropdown drives `touch` (which shows the stored mode in it).
void BindControlMode(engine::Dropdown& dropdown, TouchInput& touch);
