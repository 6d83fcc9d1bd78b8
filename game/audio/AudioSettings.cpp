#include "game/audio/AudioSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/Prefs.h"
#include "engine/core/Time.h"
#include "engine/ui/Slider.h"
#include "game/values/GameVariables.h"

namespace {

constexpr const char* kMasterKey = "masterVolume";
constexpr const char* kMusicKey = "musicVolume";
constexpr const char* kSfxKey = "sfxVolume";

// The test sound waits this long after a scene loads, so that applying the stored
// effects volume while the scene starts up stays silent.
constexpr double kTestSoundDelay = 0.5;

// The stored volume of `key`: only a missing key (or one that holds no number) gets the
// start volume; a stored 0 is a bus the player silenced and stays so. A value outside
// the slider's 0..1, as an edited store could hold, is brought inside it.
float StoredVolume(const char* key) {
    float v = engine::Prefs::GetFloat(key, std::numeric_limits<float>::quiet_NaN());
    if (std::isnan(v)) return GameVariables::volumeStart;
    return std::clamp(v, 0.0f, 1.0f);
}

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
    // Each level call stores the value again, so a missing key is written at once.
    // The sliders only show the values; moving them is what the level calls answer.
    float master = StoredVolume(kMasterKey);
    MasterVolumeLevel(master);
    if (engine::Slider* s = masterSlider.get()) s->SetValueWithoutNotify(master);
    float sfx = StoredVolume(kSfxKey);
    SfxVolumeLevel(sfx);
    if (engine::Slider* s = sfxSlider.get()) s->SetValueWithoutNotify(sfx);
    float music = StoredVolume(kMusicKey);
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
