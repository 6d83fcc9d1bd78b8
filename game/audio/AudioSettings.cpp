#include "game/audio/AudioSettings.h"

#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/ui/Slider.h"
#include "game/core/GameVariables.h"

namespace {

constexpr const char* kMasterKey = "masterVolume";
constexpr const char* kMusicKey = "musicVolume";
constexpr const char* kSfxKey = "sfxVolume";

// The test sound waits this long after a scene loads, so that applying the stored
// effects volume while the scene starts up stays silent.
constexpr double kTestSoundDelay = 0.5;

}  // namespace

void AudioSettings::OnCreate() {
    masterBus = engine::Audio::GetBus("bus/Master");
    sfxBus = engine::Audio::GetBus("bus/Master/Effects");
    musicBus = engine::Audio::GetBus("bus/Master/Music");
    if (!sfxTestRef.empty()) sfxTest = engine::Audio::CreateInstance(sfxTestRef);
}

void AudioSettings::OnEnable() { CheckarPrefs(); }

void AudioSettings::OnStart() { CheckarPrefs(); }

void AudioSettings::OnDestroy() { sfxTest.Release(); }

void AudioSettings::CheckarPrefs() {
    // A stored 0 counts as missing: a player never keeps a bus at silence across loads.
    for (const char* key : {kMasterKey, kMusicKey, kSfxKey})
        if (engine::Prefs::GetFloat(key) == 0.0f) engine::Prefs::SetFloat(key, GameVariables::volumeStart);

    // The sliders only show the values; moving them is what the level calls answer.
    float master = engine::Prefs::GetFloat(kMasterKey);
    MasterVolumeLevel(master);
    if (engine::Slider* s = masterSlider.get()) s->SetValueWithoutNotify(master);
    float sfx = engine::Prefs::GetFloat(kSfxKey);
    SfxVolumeLevel(sfx);
    if (engine::Slider* s = sfxSlider.get()) s->SetValueWithoutNotify(sfx);
    float music = engine::Prefs::GetFloat(kMusicKey);
    MusicVolumeLevel(music);
    if (engine::Slider* s = musicSlider.get()) s->SetValueWithoutNotify(music);
}

void AudioSettings::MasterVolumeLevel(float volume) {
    masterBus.SetVolume(volume);
    engine::Prefs::SetFloat(kMasterKey, volume);
}

void AudioSettings::MusicVolumeLevel(float volume) {
    musicBus.SetVolume(volume);
    engine::Prefs::SetFloat(kMusicKey, volume);
}

void AudioSettings::SfxVolumeLevel(float volume) {
    engine::PlaybackState state = engine::PlaybackState::Stopped;
    sfxTest.GetPlaybackState(&state);
    if (state == engine::PlaybackState::Stopped && engine::Time::timeSinceLevelLoad > kTestSoundDelay) sfxTest.Start();
    sfxBus.SetVolume(volume);
    engine::Prefs::SetFloat(kSfxKey, volume);
}
