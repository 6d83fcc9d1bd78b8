/*
 * Holds a music event and four effects from scene start to destruction, and passes the run's calls
 * on to them. OnStart creates the events and puts the music parameters at 1, so the other methods
 * belong after it. The setters called during play remember the last value they sent and skip
 * repeats, while the reset paths write to the audio system directly.
 */
#include "game/audio/MyMusicController.h"

#include "engine/core/Log.h"

namespace {

// An effect without a path keeps a default instance, and the methods below call it without
// checking.
engine::EventInstance CreateIfNamed(const std::string& path) {
    return path.empty() ? engine::EventInstance{} : engine::Audio::CreateInstance(path);
}

}  // namespace

void MyMusicController::OnStart() {
    if (!musicRef.empty()) musicEvent = engine::Audio::CreateInstance(musicRef);
    colWithSpikesEvent = CreateIfNamed(colWithSpikes);
    lostStreakEvent = CreateIfNamed(lostStreak);
    playerWhooshEvent = CreateIfNamed(playerWhoosh);
    buttonSoundEvent = CreateIfNamed(buttonSound);
    StopAllEvents();
}

void MyMusicController::OnDestroy() {
    // Released, not stopped: a click or a lost-streak sound may finish after the scene.
    musicEvent.Release();
    colWithSpikesEvent.Release();
    lostStreakEvent.Release();
    playerWhooshEvent.Release();
    buttonSoundEvent.Release();
}

float MyMusicController::GetTime() {
    musicEvent.GetTimelinePosition(&a);
    // Milliseconds to seconds, dividing as a float to keep the fraction: 2500 gives 2.5.
    return static_cast<float>(a) / 1000.0f;
}

void MyMusicController::StartMusic() {
    // A repeated call leaves the running music where it is instead of starting it over.
    if (isPlayingMusic) return;
    engine::Log::Info("SONG STARTED");
    musicEvent.Start();
    isPlayingMusic = true;
}

void MyMusicController::StopMusic() {
    musicEvent.Stop(engine::StopMode::Immediate);
    isPlayingMusic = false;
}

void MyMusicController::SetMusicSpeed(float speed) { musicEvent.SetPitch(speed); }

// Takes milliseconds, unlike GetTime, which returns seconds.
void MyMusicController::SetMusicTime(int time) { musicEvent.SetTimelinePosition(time); }

void MyMusicController::PauseMusic_EVENT() { musicEvent.SetPaused(true); }

void MyMusicController::UnpauseMusic_EVENT() { musicEvent.SetPaused(false); }

void MyMusicController::SetValue(float value) {
    // An exact comparison is enough to catch the same value sent again. The remembered value
    // begins at -1, so a first value of 0 or 1 still goes through.
    if (value == _lastHarmonyTime) return;
    musicEvent.SetParameterByName("intensity", value);
    _lastHarmonyTime = value;
}

void MyMusicController::SetValueMelody(float value) {
    if (value == _lastMelodyTime) return;
    engine::Audio::SetGlobalParameter(melodyParamRef, value);
    _lastMelodyTime = value;
}

float MyMusicController::GetValueIntensity() {
    float value = 0;
    // A failed read gives 0, which a caller cannot tell from a true 0.
    if (musicEvent.GetParameterByName("intensity", &value) != engine::AudioResult::Ok) return 0;
    return value;
}

float MyMusicController::GetValueMelody() {
    float value = 0;
    if (musicEvent.GetParameterByName("melody", &value) != engine::AudioResult::Ok) return 0;
    return value;
}

void MyMusicController::ResetValuesParam() {
    engine::Audio::SetGlobalParameter(melodyParamRef, 1);
    musicEvent.SetParameterByName("intensity", 1);
}

// Lost-streak and button sounds are not stopped here and play out.
void MyMusicController::StopAllEvents() {
    musicEvent.SetParameterByName("intensity", 1);
    engine::Audio::SetGlobalParameter(melodyParamRef, 1);
    musicEvent.Stop(engine::StopMode::Immediate);
    colWithSpikesEvent.Stop(engine::StopMode::Immediate);
    playerWhooshEvent.Stop(engine::StopMode::Immediate);
}

void MyMusicController::StartMusicGameOver() {
    musicEvent.Stop(engine::StopMode::AllowFadeout);
    musicEvent.SetParameterByName("intensity", 1);
    musicEvent.Start();
    // The offset is in seconds and the position in milliseconds, so 3 becomes 3000.
    musicEvent.SetTimelinePosition(static_cast<int>(timeOffset) * 1000);
}

void MyMusicController::PlayEventWhooshPlayer() { playerWhooshEvent.Start(); }

void MyMusicController::PlayEventSpikesCol() { colWithSpikesEvent.Start(); }

void MyMusicController::PlayEventLostStreak() { lostStreakEvent.Start(); }

void MyMusicController::PlayEventBtnSound() { buttonSoundEvent.Start(); }
