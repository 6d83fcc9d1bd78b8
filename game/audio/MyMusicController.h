// game/audio MyMusicController: the scene's music event and its four sound effects.
// In the game scene the music event's timeline is the run's clock (GetTime), read by
// the chart loader and the spawner; the run controller drives the music's "intensity"
// parameter and the global melody parameter through it, deduplicated so it may call
// every frame. Everything runs on the main thread; the clock is polled, never called back.
// Depends on engine/core and engine/audio.
#pragma once
#include <string>

#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Resettable.h"
#include "game/values/RunTypes.h"

class MyMusicController : public engine::Component {
public:
    // Scene data (the run controller writes musicRef before the first frame).
    std::string musicRef;
    engine::EventInstance musicEvent;
    float _lastMelodyTime = -1;
    float _lastHarmonyTime = -1;
    // Seconds of music before the chart's time zero. Constant-initialised, so other
    // statics may be computed from it at start-up.
    static inline float timeOffset = kMusicLeadInSeconds;
    static inline engine::Resettable timeOffsetReset{timeOffset};
    std::string melodyParamRef;
    bool isPlayingMusic = false;
    std::string colWithSpikes;
    engine::EventInstance colWithSpikesEvent;
    std::string lostStreak;
    engine::EventInstance lostStreakEvent;
    std::string playerWhoosh;
    engine::EventInstance playerWhooshEvent;
    std::string buttonSound;
    engine::EventInstance buttonSoundEvent;
    // The last timeline position read, in milliseconds: what GetTime returns when the
    // music event cannot be read.
    int a = 0;

    void OnStart() override;
    void OnDestroy() override;

    // The music clock in seconds.
    float GetTime();
    void StartMusic();
    void StopMusic();
    void SetMusicSpeed(float speed);
    void SetMusicTime(int time);
    void PauseMusic_EVENT();
    void UnpauseMusic_EVENT();
    void SetValue(float value);
    void SetValueMelody(float value);
    float GetValueIntensity();
    float GetValueMelody();
    void ResetValuesParam();
    void StopAllEvents();
    void StartMusicGameOver();
    void PlayEventWhooshPlayer();
    void PlayEventSpikesCol();
    void PlayEventLostStreak();
    void PlayEventBtnSound();
};
