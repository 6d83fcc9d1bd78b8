// The pause panel's hooks and back key, the tutorial overlay's timer and the resume
// countdown, each on a small scene of its own over scripted frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"
#include "game/menus/PauseMenu.h"
#include "game/menus/ResumeCountdown.h"
#include "game/menus/Tutorial.h"
#include "game/ui/CanvasGroupLerp.h"
#include "game/values/GameVariables.h"

using namespace engine;

namespace {

// Shows the panel on the back key, as the run controller's pause button does.
struct PauseKey : Component {
    Ref<Object> panel;
    void OnUpdate() override {
        if (Input::GetButtonDown("Back") && panel && !panel->activeSelf()) panel->SetActive(true);
    }
};

class PauseTutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        Input::Install();
        Input::SetScreenSize(1280, 720);
        Prefs::OpenInMemory();
        Prefs::DeleteAll();
        SceneManager::Register("pause test", [](Scene&) {});
        SceneManager::LoadScene("pause test");
        SceneManager::ProcessEndOfFrame();
        canvas_ = &scene().CreateObject("Canvas");
        canvas_->AddComponent<UiRect>().Stretch();
        canvas_->AddComponent<Canvas>();
    }
    void TearDown() override {
        App::ResetForTests();
        Prefs::DeleteAll();
    }
    Scene& scene() { return *SceneManager::ActiveScene(); }
    Object& Element(const std::string& name) {
        Object& o = scene().CreateObject(name, &canvas_->transform());
        o.AddComponent<UiRect>().Stretch();
        return o;
    }
    static void Step(int frames = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < frames; ++i) App::Frame(dt);
    }

    Object* canvas_ = nullptr;
};

TEST_F(PauseTutorialTest, PanelHooksFollowItsShowingAndTheBackKeyHidesIt) {
    Object& keys = scene().CreateObject("Pause key");  // made first: it updates first
    Object& panel = Element("Pause panel");
    panel.SetActive(false);
    keys.AddComponent<PauseKey>().panel = &panel;
    auto& menu = panel.AddComponent<PauseMenu>();
    std::vector<std::string> heard;
    menu.OnGamePause.AddListener([&] { heard.push_back("pause"); });
    menu.OnGameUnpause.AddListener([&] { heard.push_back("unpause"); });
    Step();

    // Shown and hidden by buttons, no key: one hook each.
    panel.SetActive(true);
    Step();
    panel.SetActive(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"pause", "unpause"}));

    // The press that shows the panel is not taken again by it in the same frame; the
    // next press hides it, and holding the key is one press.
    heard.clear();
    for (int press = 0; press < 2; ++press) {
        Input::Script().KeyEvent(Time::frameCount + 1, Key::Escape, true);
        Step(5);
        EXPECT_EQ(panel.activeSelf(), press == 0) << "press " << press;
        Input::Script().KeyEvent(Time::frameCount + 1, Key::Escape, false);
        Step();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"pause", "unpause"}));

    // The gamepad's back button does the same.
    panel.SetActive(true);
    Input::SetGamepadConnected(true);
    Input::FeedGamepadButton(GamepadButton::Select, true);
    Step();
    Input::FeedGamepadButton(GamepadButton::Select, false);
    Step();
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(heard.back(), "unpause");

    // The scene ending takes the panel along without a resume.
    panel.SetActive(true);
    heard.clear();
    SceneManager::LoadScene("pause test");
    SceneManager::ProcessEndOfFrame();
    EXPECT_EQ(heard, (std::vector<std::string>{}));
}

TEST_F(PauseTutorialTest, TutorialGoesAfterItsTimeAndAPauseDelaysIt) {
    ASSERT_EQ(GameVariables::tempoTutorial, 4.0f);
    for (int pauseFrames : {0, 90}) {
        SetUp();
        Object& ui = Element("Game UI");
        ui.SetActive(false);
        Object& overlay = Element("Tutorial");
        overlay.AddComponent<GroupOpacity>();
        auto& fade = overlay.AddComponent<CanvasGroupLerp>();
        auto& tutorial = overlay.AddComponent<Tutorial>();
        tutorial.gameUI = &ui;
        int fadeFrame = 0, offFrame = 0;
        for (int f = 1; f <= 400 && !offFrame; ++f) {
            // A pause of 1.5 s a second in: frame time stops.
            if (pauseFrames && f == 60) Time::timeScale = 0;
            if (pauseFrames && f == 60 + pauseFrames) Time::timeScale = 1;
            Step();
            if (!fadeFrame && tutorial.showedTutorial) fadeFrame = f;
            if (!offFrame && !overlay.activeSelf()) offFrame = f;
        }
        const std::string name = pauseFrames ? "paused 90 frames" : "no pause";
        // Three seconds at 60 frames a second, plus the pause, then 0.6 s of fading.
        EXPECT_NEAR(fadeFrame, 180 + pauseFrames, 1) << name;
        EXPECT_NEAR(offFrame - fadeFrame, 36, 1) << name;
        EXPECT_TRUE(ui.activeSelf()) << name;
        EXPECT_EQ(fade.lerpTime, Tutorial::kFadeOut) << name;
        TearDown();
    }
}

TEST_F(PauseTutorialTest, OverlayHiddenInItsFadeOutFadesOutAgainWhenItComesBack) {
    Object& overlay = Element("Tutorial");
    overlay.AddComponent<CanvasGroupLerp>();
    auto& tutorial = overlay.AddComponent<Tutorial>();
    Step(185);  // 5 frames into the fade-out
    ASSERT_TRUE(tutorial.showedTutorial);
    overlay.SetActive(false);  // the run's pause hides it
    overlay.SetActive(true);   // and its resume shows it again
    Step(60);
    EXPECT_FALSE(overlay.activeSelf());
}

TEST_F(PauseTutorialTest, CountingPulseDividesTheBarAndLastsAtLeastFourTenths) {
    struct Case {
        double bpm;
        int numerator, denominator;
        double pulse;
    };
    const Case cases[] = {
        {120, 4, 4, 0.5},     // a beat
        {160, 4, 4, 0.75},    // two beats
        {160, 2, 4, 0.75},    // the bar
        {160, 3, 8, 1.125},   // the bar: two eighths would not divide it
        {320, 6, 8, 0.5625},  // dotted quarters
        {40, 4, 4, 1.5},      // a slow beat as it is
    };
    for (const Case& c : cases) {
        std::vector<TempoPoint> map{{0, c.bpm, c.numerator, c.denominator}};
        EXPECT_NEAR(ResumeCountdown::PulseAt(map, 10).length, c.pulse, 1e-9)
            << c.bpm << " bpm " << c.numerator << "/" << c.denominator;
    }
    // The next pulse counts from the tempo point in force; none: 120 bpm 4/4.
    std::vector<TempoPoint> change{{0, 120, 4, 4}, {8, 60, 4, 4}};
    EXPECT_NEAR(ResumeCountdown::PulseAt(change, 1.2).next, 1.5, 1e-9);
    EXPECT_NEAR(ResumeCountdown::PulseAt(change, 1.5).next, 1.5, 1e-9);
    EXPECT_NEAR(ResumeCountdown::PulseAt(change, 8.5).next, 9.0, 1e-9);
    EXPECT_NEAR(ResumeCountdown::PulseAt(change, 8.5).length, 1.0, 1e-9);
    EXPECT_NEAR(ResumeCountdown::PulseAt({}, 0.7).next, 1.0, 1e-9);

    // The run goes on so that the song's next pulse falls where a fourth count would,
    // never leaving the 1 up for less than half a pulse.
    EXPECT_NEAR(ResumeCountdown::GoesOnAfter(0.5, 0), 1.5, 1e-9);
    EXPECT_NEAR(ResumeCountdown::GoesOnAfter(0.5, 0.2), 1.3, 1e-9);
    EXPECT_NEAR(ResumeCountdown::GoesOnAfter(0.5, 0.4), 1.6, 1e-9);
}

TEST_F(PauseTutorialTest, CountdownIsOffByDefaultAndOnCountsThreeTwoOneInRealTime) {
    Object& o = Element("Countdown");
    auto& countdown = o.AddComponent<ResumeCountdown>();
    Object& textObj = Element("Count");
    auto& text = textObj.AddComponent<Text>();
    countdown.countText = &text;
    Object& toggleObj = Element("Countdown switch");
    auto& toggle = toggleObj.AddComponent<Toggle>();
    countdown.toggle = &toggle;
    toggle.onValueChanged.AddListener([&](bool on) { countdown.SetCountdown(on); });
    int resumed = 0;
    countdown.onResume.AddListener([&] { ++resumed; });
    Step();

    // Off: the run goes on at once.
    EXPECT_FALSE(toggle.isOn());
    countdown.Resume();
    EXPECT_EQ(resumed, 1);

    // On (and kept): 3, 2, 1 half a second each without a music clock, while frame
    // time stands still, then the run goes on.
    toggle.SetIsOn(true);
    EXPECT_EQ(Prefs::GetInt(ResumeCountdown::kPrefsKey, 0), 1);
    Time::timeScale = 0;
    countdown.Resume();
    std::string shown;
    int goFrame = 0;
    for (int f = 1; f <= 120 && !goFrame; ++f) {
        if (textObj.activeSelf() && (shown.empty() || shown.back() != text.text[0])) shown += text.text;
        Step(1, 0.02f);
        if (resumed == 2) goFrame = f;
    }
    EXPECT_EQ(shown, "321");
    EXPECT_EQ(goFrame, 75) << "1.5 s of 0.02 s frames";
    EXPECT_FALSE(textObj.activeSelf());

    // A pause during the count stops it: nothing goes on.
    countdown.Resume();
    Step(10, 0.02f);
    countdown.Cancel();
    Step(100, 0.02f);
    EXPECT_EQ(resumed, 2);
    EXPECT_FALSE(textObj.activeSelf());
    EXPECT_FALSE(countdown.counting());
}

}  // namespace
