// game/audio AudioSettings: the three volume sliders (master, music, effects). Applies
// them to the mixing buses, keeps them in the preference store ("masterVolume",
// "musicVolume", "sfxVolume"; a missing key means GameVariables::volumeStart, a stored
// 0 stays silent, values outside 0..1 are clamped), and plays
// a test sound when the effects slider moves so the player hears the new level.
// Depends on engine/core (Prefs, Time), engine/ui (Slider), engine/audio.
#pragma once
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class Slider;
}

class AudioSettings : public engine::Component {
public:
    std::string sfxTestRef;
    engine::EventInstance sfxTest;
    engine::Bus masterBus;
    engine::Bus sfxBus;
    engine::Bus musicBus;
    engine::Ref<engine::Slider> masterSlider;
    engine::Ref<engine::Slider> sfxSlider;
    engine::Ref<engine::Slider> musicSlider;

    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnDestroy() override;

    void CheckarPrefs();
    void MasterVolumeLevel(float volume);
    void MusicVolumeLevel(float volume);
    void SfxVolumeLevel(float volume);
};
