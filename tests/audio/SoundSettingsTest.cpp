// Volume sliders and the vibration toggle: the stored settings, the buses, the test
// sound's start-up rule and the device vibration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GameAudioFixture.h"
#include "engine/input/Haptics.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "game/audio/AudioSettings.h"
#include "game/audio/VibrateSettings.h"
#include "game/values/GameVariables.h"

using namespace audiotest;
using engine::Prefs;

namespace {

class AudioSettingsTest : public GameAudioTest {
protected:
    AudioSettings& Start() {
        Load([this](engine::Scene& s) {
            engine::Object& o = s.CreateObject("Settings");
            settings = &o.AddComponent<AudioSettings>();
            settings->sfxTestRef = "event:/sfx/test";
            settings->masterSlider = &s.CreateObject("master").AddComponent<engine::Slider>();
            settings->sfxSlider = &s.CreateObject("sfx").AddComponent<engine::Slider>();
            settings->musicSlider = &s.CreateObject("music").AddComponent<engine::Slider>();
        });
        return *settings;
    }
    static float Volume(const char* bus) {
        float v = -1;
        engine::Audio::GetBus(bus).GetVolume(&v);
        return v;
    }
    AudioSettings* settings = nullptr;
};

TEST_F(AudioSettingsTest, FirstLaunchStoresAndAppliesTheStartVolume) {
    AudioSettings& a = Start();
    for (const char* key : {"masterVolume", "musicVolume", "sfxVolume"})
        EXPECT_FLOAT_EQ(Prefs::GetFloat(key), 0.7f) << key;
    for (const char* bus : {"bus/Master", "bus/Master/Music", "bus/Master/Effects"})
        EXPECT_FLOAT_EQ(Volume(bus), 0.7f) << bus;
    EXPECT_FLOAT_EQ(a.masterSlider->value(), 0.7f);
    EXPECT_FLOAT_EQ(a.musicSlider->value(), 0.7f);
    EXPECT_FLOAT_EQ(a.sfxSlider->value(), 0.7f);
    EXPECT_EQ(State(a.sfxTest), engine::PlaybackState::Stopped);  // too soon after the load for the test sound
}

TEST_F(AudioSettingsTest, StoredVolumesApplyAStoredZeroStaysSilentAndStrayValuesAreClamped) {
    struct Case {
        const char* what;
        float stored;  // NaN: the key is missing
        float applied;
    };
    const float missing = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"a stored volume", 0.3f, 0.3f},  {"a bus the player silenced", 0.0f, 0.0f}, {"full level", 1.0f, 1.0f},
        {"a missing key", missing, 0.7f}, {"above full level", 1.5f, 1.0f},          {"below silence", -0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::DeleteAll();
        for (const char* key : {"masterVolume", "musicVolume", "sfxVolume"})
            if (!std::isnan(c.stored)) Prefs::SetFloat(key, c.stored);
        AudioSettings& a = Start();
        for (const char* bus : {"bus/Master", "bus/Master/Music", "bus/Master/Effects"})
            EXPECT_FLOAT_EQ(Volume(bus), c.applied) << bus;
        for (const char* key : {"masterVolume", "musicVolume", "sfxVolume"})
            EXPECT_FLOAT_EQ(Prefs::GetFloat(key, -1), c.applied) << key;
        EXPECT_FLOAT_EQ(a.musicSlider->value(), c.applied);
    }
}

TEST_F(AudioSettingsTest, AVolumePulledToZeroIsSilentOnTheNextLoad) {
    AudioSettings& a = Start();
    a.MusicVolumeLevel(0);  // the slider pulled down: silent and stored as 0
    EXPECT_EQ(Volume("bus/Master/Music"), 0.0f);
    EXPECT_EQ(Prefs::GetFloat("musicVolume", -1), 0.0f);
    a.SetEnabled(false);
    a.SetEnabled(true);  // the panel shown again
    Start();             // and the next scene
    EXPECT_EQ(Volume("bus/Master/Music"), 0.0f);
    EXPECT_EQ(Prefs::GetFloat("musicVolume", -1), 0.0f);
    EXPECT_EQ(settings->musicSlider->value(), 0.0f);
    EXPECT_FLOAT_EQ(Volume("bus/Master"), 0.7f);
}

TEST_F(AudioSettingsTest, TestSoundWaitsHalfASecondAndIsNotRestartedWhileSounding) {
    AudioSettings& a = Start();
    Step(20);  // 0.35 s after the load
    a.SfxVolumeLevel(0.4f);
    EXPECT_FLOAT_EQ(Volume("bus/Master/Effects"), 0.4f);
    EXPECT_EQ(State(a.sfxTest), engine::PlaybackState::Stopped);

    Step(12);  // past 0.5 s
    a.SfxVolumeLevel(0.5f);
    EXPECT_EQ(State(a.sfxTest), engine::PlaybackState::Playing);
    Step(12);
    a.SfxVolumeLevel(0.6f);  // still sounding: it plays on
    Step(12);
    int ms = -1;
    a.sfxTest.GetTimelinePosition(&ms);
    EXPECT_EQ(ms, 400);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("sfxVolume"), 0.6f);

    Step(60);  // the test sound has ended: the next move plays it again
    a.SfxVolumeLevel(0.7f);
    EXPECT_EQ(State(a.sfxTest), engine::PlaybackState::Playing);
}

class VibrateSettingsTest : public GameAudioTest {
protected:
    VibrateSettings& Start() {
        engine::Haptics::ResetForTests();
        GameVariables::vibrate = true;
        Load([this](engine::Scene& s) {
            vibrate = &s.CreateObject("Vibrate").AddComponent<VibrateSettings>();
            toggle = &s.CreateObject("toggle").AddComponent<engine::Toggle>();
            vibrate->vibrateToggle = toggle;
            toggle->onValueChanged.AddListener([this](bool) { vibrate->OnChangeToogle(); });
        });
        return *vibrate;
    }
    void TearDown() override {
        GameVariables::vibrate = true;
        GameAudioTest::TearDown();
    }
    VibrateSettings* vibrate = nullptr;
    engine::Toggle* toggle = nullptr;
};

TEST_F(VibrateSettingsTest, StoredSettingDecidesTheToggleAndTheVibration) {
    struct Case {
        int stored;  // -1: no key
        bool on;
        int vibrations;  // after two checks
    };
    const Case cases[] = {{-1, true, 0}, {1, true, 2}, {0, false, 0}, {5, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Prefs::DeleteAll();
        if (c.stored >= 0) Prefs::SetInt("vibrate", c.stored);
        VibrateSettings& v = Start();
        toggle->SetIsOnWithoutNotify(true);
        v.CheckVideoEffects();
        v.CheckVideoEffects();
        EXPECT_EQ(GameVariables::vibrate, c.on);
        EXPECT_EQ(toggle->isOn(), c.on);
        EXPECT_EQ(engine::Haptics::vibrationCount(), c.vibrations);
        if (c.stored >= 0) {
            EXPECT_EQ(Prefs::GetInt("vibrate"), c.stored);  // checking never rewrites it
        }
    }
}

TEST_F(VibrateSettingsTest, FlippingTheToggleStoresItAndVibratesWhenTurnedOn) {
    Start();
    toggle->SetIsOn(true);
    EXPECT_TRUE(GameVariables::vibrate);
    EXPECT_EQ(Prefs::GetInt("vibrate", -1), 1);
    EXPECT_EQ(engine::Haptics::vibrationCount(), 1);
    toggle->SetIsOn(false);
    EXPECT_FALSE(GameVariables::vibrate);
    EXPECT_EQ(Prefs::GetInt("vibrate", -1), 0);
    EXPECT_EQ(engine::Haptics::vibrationCount(), 1);
}

}  // namespace
