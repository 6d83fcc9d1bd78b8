// A game scene for the sound components: the frame loop driving the null device, an
// in-memory preference store, and a bank with a song and the five sound effects.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "AudioTestKit.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"

namespace audiotest {

inline const char* kGameBank = R"(
global melody = 1

[event:/music/song]
length = 20
tail = 0
fadeout = 1
param intensity = 1
param melody = 1
stem base = arrangement song base
stem melody = arrangement song melody
gain melody = melody * global:melody
tempo = 0 120 4/4
marker = 0.25 Intro
marker = 2.0 Verse

[event:/sfx/spikes]
length = 1
tail = 0
stem main = notes
note main = 0 0.5 40 100 drums

[event:/sfx/lostStreak]
length = 1
tail = 0
stem main = notes
note main = 0 0.5 40 100 0

[event:/sfx/whoosh]
length = 1
tail = 0
stem main = notes
note main = 0 0.5 40 100 0

[event:/sfx/button]
length = 1
tail = 0
stem main = notes
note main = 0 0.5 40 100 0

[event:/sfx/test]
length = 1
tail = 0
stem main = notes
note main = 0 0.5 40 100 0
)";

class GameAudioTest : public ::testing::Test {
protected:
    GameAudioTest() : rig(kGameBank) {}
    void SetUp() override {
        engine::App::ResetForTests();
        engine::Prefs::OpenInMemory();
        engine::Prefs::DeleteAll();
        // The song stays silent (its stems are missing): the clock runs all the same.
        for (const char* sfx : {"spikes", "lostStreak", "whoosh", "button", "test"})
            rig.Stem(std::string("sfx/") + sfx + "/main.wav", 1, Constant(0.1f));
        rig.Start(false);
        engine::Audio::AttachToFrameLoop();
    }
    void TearDown() override {
        engine::App::ResetForTests();
        engine::Audio::Shutdown();
    }
    // Loads a scene built by `build` and runs its first frame.
    void Load(std::function<void(engine::Scene&)> build) {
        engine::SceneManager::Register("audio", std::move(build));
        engine::SceneManager::LoadScene("audio");
        engine::SceneManager::ProcessEndOfFrame();
        Step();
    }
    static void Step(int frames = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < frames; ++i) engine::App::Frame(dt);
    }
    static engine::PlaybackState State(const engine::EventInstance& e) {
        engine::PlaybackState s = engine::PlaybackState::Stopped;
        e.GetPlaybackState(&s);
        return s;
    }
    static float Param(const engine::EventInstance& e, const char* name) {
        float v = -99;
        e.GetParameterByName(name, &v);
        return v;
    }
    static float Global(const char* name) {
        float v = -99;
        engine::Audio::GetGlobalParameter(name, &v);
        return v;
    }
    AudioRig rig;
};

}  // namespace audiotest
