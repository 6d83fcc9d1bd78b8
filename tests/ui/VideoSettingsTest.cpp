// The post-processing switch: what a stored choice and the device's tier decide at a
// run's start, and what flipping the switch keeps.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/render/GraphicsTier.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Toggle.h"
#include "game/ui/VideoSettings.h"

using namespace engine;

namespace {

// Builds a one-camera scene with the volume, toggle and settings component wired together, so a
// test can drive either the start-up check or the switch itself.
class VideoSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        Prefs::OpenInMemory();
        // The pointers are set while the scene is being built, so tests may use them only after
        // the load below has gone through. The listener reads video when it fires, not when it is
        // added.
        SceneManager::Register("video", [this](Scene& s) {
            Object& cam = s.CreateObject("Main Camera");
            volume = &cam.AddComponent<PostProcessVolume>();
            Object& o = s.CreateObject("Post-processing");
            toggle = &o.AddComponent<Toggle>();
            video = &o.AddComponent<VideoSettings>();
            video->postProcessingGO = volume;
            video->postProcessingToggle = toggle;
            toggle->onValueChanged.AddListener([this](bool) { video->OnChangeToogle(); });
        });
        SceneManager::LoadScene("video");
        SceneManager::ProcessEndOfFrame();
        App::Frame(1.0f / 60);
    }
    void TearDown() override {
        // The tests pick their own tiers, so a fixed one is put back for whatever runs next.
        Graphics::SetTier(GraphicsTier::Tier2);
        App::ResetForTests();
    }
    PostProcessVolume* volume = nullptr;
    Toggle* toggle = nullptr;
    VideoSettings* video = nullptr;
};

TEST_F(VideoSettingsTest, StoredChoiceOrTheDeviceTierDecides) {
    struct Case {
        const char* what;
        int stored;  // -1: nothing stored
        GraphicsTier tier;
        bool on;
        int storedAfter;  // -1: still nothing stored
    };
    // A stored choice beats the tier, and 1 is the only stored value that means on. With nothing
    // stored, Tier1 turns the effects off and writes 0, while Tier2 leaves them on and writes
    // nothing. That written 0 then counts as a choice: as the fourth row shows, it keeps them off
    // even on Tier3.
    const Case cases[] = {
        {"first start on a software renderer", -1, GraphicsTier::Tier1, false, 0},
        {"first start on another device", -1, GraphicsTier::Tier2, true, -1},
        {"stored on, weakest device", 1, GraphicsTier::Tier1, true, 1},
        {"stored off", 0, GraphicsTier::Tier3, false, 0},
        {"any other stored value is off", 2, GraphicsTier::Tier2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::DeleteAll();
        if (c.stored >= 0) Prefs::SetInt(VideoSettings::kKey, c.stored);
        Graphics::SetTier(c.tier);
        volume->SetEnabled(true);  // as the scene authors it
        // Starts the toggle at the wrong answer, so the check has to move it. A notifying setter
        // would run OnChangeToogle and store a choice, spoiling the rows that need an empty store.
        toggle->SetIsOnWithoutNotify(!c.on);
        video->CheckVideoEffects();
        EXPECT_EQ(volume->enabled(), c.on);
        EXPECT_EQ(toggle->isOn(), c.on);
        EXPECT_EQ(Prefs::HasKey(VideoSettings::kKey), c.storedAfter >= 0);
        if (c.storedAfter >= 0) {
            EXPECT_EQ(Prefs::GetInt(VideoSettings::kKey), c.storedAfter);
        }
    }
}

TEST_F(VideoSettingsTest, FlippingTheSwitchKeepsTheChoiceOverTheTier) {
    Graphics::SetTier(GraphicsTier::Tier1);
    video->CheckVideoEffects();
    ASSERT_FALSE(volume->enabled());
    // Unlike the silent setter, this one notifies: the listener calls OnChangeToogle, which
    // enables the volume and replaces the stored 0 with 1.
    toggle->SetIsOn(true);
    EXPECT_TRUE(volume->enabled());
    EXPECT_EQ(Prefs::GetInt(VideoSettings::kKey, -1), 1);
    video->CheckVideoEffects();  // the next run on the same device
    EXPECT_TRUE(volume->enabled());
    toggle->SetIsOn(false);
    EXPECT_FALSE(volume->enabled());
    // The default of -1 matches neither choice, so a missing key would fail here instead of
    // passing as off.
    EXPECT_EQ(Prefs::GetInt(VideoSettings::kKey, -1), 0);
}

}  // namespace
