// game/scenes SettingsPanel: the settings a player changes from the game's pause panel
// and from the main menu (the three volumes, the control mode, vibration, the screen
// effects, the language), built once from the kit so both places look and behave alike.
// The menu's settings add the player's name (PlayerNameSetting), renamed on the games
// service.
// Depends on the kit, the settings behaviours (AudioSettings, VibrateSettings,
// VideoSettings, TouchInput, LanguageSettings) and engine/services.
#pragma once
#include <string>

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
    engine::Dropdown& language;          // option 0 English, 1 Portuguese
    VibrateSettings& vibrate;            // on the vibration toggle
    VideoSettings& video;                // on the screen effects toggle; its volume is the caller's to set
    LanguageSettings& languageSettings;  // on the language dropdown
    engine::Transform& column;           // the rows' column, for rows of the caller's own (its size is the caller's)
};

// A column of settings rows at `at` under `parent`, the sliders bound to `audio`.
SettingsControls BuildSettings(kit::Kit& kit, engine::Transform& parent, const kit::Place& at, AudioSettings& audio);
// The control mode dropdown drives `touch` (which shows the stored mode in it).
void BindControlMode(engine::Dropdown& dropdown, TouchInput& touch);

// The player's name row: shows the service's name whenever the settings open, and
// renames the player on the service when Enter confirms a new one or the settings
// close with one typed. A name the service refuses puts the stored one back and says
// why under the row.
class PlayerNameSetting : public engine::Component {
public:
    engine::Ref<engine::TextField> field;
    engine::Ref<engine::Text> message;

    void OnEnable() override;                // fills the field from the service
    void OnDisable() override { Commit(); }  // the settings closed
    void Commit();                           // renames when the typed name differs
    // The name being stored (empty when none is on its way), for tests.
    const std::string& pending() const { return pending_; }

private:
    std::string pending_;
};

// The row in `column`, with its message line under it.
PlayerNameSetting& BuildPlayerNameRow(kit::Kit& kit, engine::Transform& column, engine::Vec2 row);
