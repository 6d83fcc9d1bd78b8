// Pausing a run of the game scene as a player does: the pause button, the back key and
// the gamepad, losing the window's focus, taps on the panel, the panel at every screen
// shape with its controls showing their values, the tutorial overlay at the start and
// the resume countdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunTestKit.h"
#include "engine/ui/Ui.h"
#include "game/audio/MyMusicController.h"
#include "game/menus/ResumeCountdown.h"
#include "game/player/CharacetMoviment.h"

using runtest::RunRig;

namespace {

engine::Object* Named(engine::Scene& s, const std::string& name) {
    for (const auto& o : s.objects())
        if (o->name == name && !o->IsBeingRemoved()) return o.get();
    return nullptr;
}

class PauseRunTest : public ::testing::Test {
protected:
    RunRig rig{"pause"};
    std::shared_ptr<SongInfo> song;
    void SetUp() override {
        song = rig.AddSong("quiet", runtest::QuietChart());
        rig.Start();
    }
    GameController& Begin() {
        GameController& gc = rig.Load(song);
        RunRig::Step(30);  // half a second in: the run is under way
        return gc;
    }
    engine::Scene& scene() { return *engine::SceneManager::ActiveScene(); }
    engine::Object& Panel() { return *Named(scene(), "Pause panel"); }
    bool Paused() { return Panel().activeSelf() && engine::Time::timeScale == 0; }
    engine::Rect ScreenRectOf(const std::string& name) {
        return Named(scene(), name)->GetComponent<engine::UiRect>()->ScreenRect();
    }
    static void Tap(engine::Vec2 at) {
        engine::Input::Script().Tap(engine::Time::frameCount + 1, at.x, at.y);
        RunRig::Step(3);
    }
    static void Back() {
        engine::Input::Script().KeyPress(engine::Time::frameCount + 1, engine::Key::Escape);
        RunRig::Step(2);
    }
    static void Pad(engine::GamepadButton b) {
        engine::Input::SetGamepadConnected(true);
        engine::Input::FeedGamepadButton(b, true);
        RunRig::Step();
        engine::Input::FeedGamepadButton(b, false);
        RunRig::Step();
    }
};

TEST_F(PauseRunTest, TapsOnThePanelAndItsButtonsNeverMoveTheBall) {
    GameController& gc = Begin();
    CharacetMoviment& ball = *gc.player;
    ASSERT_EQ(ball.layer, 2);
    // The pause button stands on the right half, where a tap asks for a layer up.
    Tap(ScreenRectOf("Pause button").center());
    ASSERT_TRUE(Paused());
    // A tap on the panel's back, on the right half, then on Resume.
    Tap({1700, 900});
    Tap(ScreenRectOf("Resume button").center());
    EXPECT_FALSE(Panel().activeSelf());
    EXPECT_EQ(engine::Time::timeScale, 1);
    RunRig::Step(60);
    EXPECT_EQ(ball.layer, 2) << "a tap on the interface reached the ball";
    EXPECT_FALSE(ball.touchLayerUp || ball.touchLayerDown);
    // The same tap on the bare track moves it.
    Tap({1700, 500});
    RunRig::Step(30);
    EXPECT_EQ(ball.layer, 3);
}

TEST_F(PauseRunTest, TheBackKeyAndTheGamepadPauseAndResume) {
    GameController& gc = Begin();
    engine::Object& pauseButton = gc.pauseBtn->gameObject();
    Back();
    EXPECT_TRUE(Paused());
    EXPECT_FALSE(pauseButton.activeSelf()) << "nothing to pause twice";
    Back();
    EXPECT_FALSE(Panel().activeSelf());
    EXPECT_EQ(engine::Time::timeScale, 1);
    EXPECT_TRUE(pauseButton.activeSelf());
    // Paused with a click (which focuses the pause button), resumed with the key.
    Tap(ScreenRectOf("Pause button").center());
    ASSERT_TRUE(Paused());
    Back();
    EXPECT_FALSE(Panel().activeSelf());
    // A screen opened from the panel takes the key for itself: the run stays paused.
    Back();
    ASSERT_TRUE(Paused());
    Tap(ScreenRectOf("About button").center());
    ASSERT_TRUE(Named(scene(), "About panel")->activeSelf());
    Back();
    EXPECT_TRUE(Paused());
    Tap(ScreenRectOf("About back").center());
    Back();
    EXPECT_FALSE(Panel().activeSelf());
    // The gamepad's back and east buttons work alike, both ways.
    for (auto b : {engine::GamepadButton::Select, engine::GamepadButton::East}) {
        Pad(b);
        EXPECT_TRUE(Paused()) << static_cast<int>(b);
        Pad(b);
        EXPECT_FALSE(Panel().activeSelf()) << static_cast<int>(b);
        EXPECT_EQ(engine::Time::timeScale, 1) << static_cast<int>(b);
    }
}

TEST_F(PauseRunTest, LosingFocusShowsThePausePanelAndTheRunWaitsForTheResume) {
    Begin();
    engine::App::SetPaused(true);
    EXPECT_TRUE(Paused());
    engine::App::SetPaused(false);
    RunRig::Step(30);
    EXPECT_TRUE(Paused()) << "focus back is not a resume";
    Back();
    EXPECT_EQ(engine::Time::timeScale, 1);
}

TEST_F(PauseRunTest, PanelFitsEveryScreenShapeAndItsControlsShowTheirValues) {
    engine::Prefs::SetFloat("musicVolume", 0.25f);
    Begin();
    struct Shape {
        int w, h;
    };
    for (Shape sh : {Shape{1920, 1080}, Shape{400, 700}, Shape{1080, 1920}, Shape{2520, 1080}, Shape{1024, 768}}) {
        engine::Input::SetScreenSize(sh.w, sh.h);
        Back();
        ASSERT_TRUE(Paused());
        const std::string at = std::to_string(sh.w) + "x" + std::to_string(sh.h);
        std::vector<engine::Selectable*> controls;
        Panel().GetComponentsInChildren<engine::Selectable>(controls);
        EXPECT_GE(controls.size(), 10u) << at;
        for (engine::Selectable* c : controls) {
            const engine::Rect r = c->rect()->ScreenRect();
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.xMax() <= sh.w && r.yMax() <= sh.h)
                << at << ": \"" << c->gameObject().name << "\" runs off the screen";
        }
        Back();
    }
    engine::Input::SetScreenSize(1920, 1080);
    Back();
    std::vector<engine::UiDrawItem> drawn;
    engine::UiLayout::CollectDrawList(scene(), drawn);
    auto drawnOn = [&](const engine::Object* o) {
        return std::any_of(drawn.begin(), drawn.end(),
                           [&](const engine::UiDrawItem& d) { return &d.graphic->gameObject() == o; });
    };
    // The music slider: its fill a quarter across, its knob where the fill ends.
    auto* music = Named(scene(), "Music volume track")->GetComponent<engine::Slider>();
    ASSERT_TRUE(music && music->fillRect && music->handleRect);
    const engine::Rect track = music->rect()->ScreenRect(), fill = music->fillRect->ScreenRect();
    EXPECT_NEAR(fill.width, track.width * 0.25f, 0.5f);
    EXPECT_NEAR(music->handleRect->ScreenRect().center().x, fill.xMax(), 0.5f);
    EXPECT_TRUE(drawnOn(&music->fillRect->gameObject()));
    EXPECT_TRUE(drawnOn(&music->handleRect->gameObject()));
    // The control mode reads its choice; vibration (on by default) shows its mark.
    auto* mode = Named(scene(), "Control mode box")->GetComponent<engine::Dropdown>();
    ASSERT_TRUE(mode && mode->captionText);
    EXPECT_EQ(mode->captionText->text, "Two fingers");
    EXPECT_TRUE(drawnOn(&mode->captionText->gameObject()));
    auto* vibration = Named(scene(), "Vibration")->GetComponent<engine::Toggle>();
    ASSERT_TRUE(vibration && vibration->graphic);
    EXPECT_TRUE(vibration->isOn());
    EXPECT_TRUE(drawnOn(&vibration->graphic->gameObject()));
}

TEST_F(PauseRunTest, TutorialShowsAtTheStartAndFadesIntoTheHud) {
    GameController& gc = rig.Load(song);
    RunRig::Step();
    engine::Object& overlay = *gc.tutorialPanel;
    engine::Object& hud = *Named(scene(), "HUD");
    EXPECT_TRUE(overlay.activeSelf());
    EXPECT_FALSE(hud.activeSelf());
    EXPECT_TRUE(gc.pauseBtn->IsInteractable()) << "a run pauses from its first frame";
    // A pause of a second holds it.
    RunRig::Step(59);
    Back();
    RunRig::Step(58);
    Back();
    int64_t goneAt = 0;
    while (engine::Time::frameCount < 400 && !goneAt) {
        RunRig::Step();
        if (!overlay.activeSelf()) goneAt = engine::Time::frameCount;
    }
    EXPECT_TRUE(hud.activeSelf());
    // 3 s of play plus the second paused, then 0.6 s of fading: about frame 276.
    EXPECT_NEAR(static_cast<double>(goneAt), 180 + 60 + 36, 3);
}

TEST_F(PauseRunTest, ResumeCountdownCountsOnTheBeatBeforeTheRunGoesOn) {
    engine::Prefs::SetInt(ResumeCountdown::kPrefsKey, 1);
    GameController& gc = Begin();
    RunRig::Step(60 * 2);  // the music is playing
    const float musicBefore = gc.myMusic->GetTime();
    ASSERT_GT(musicBefore, 0);
    Back();
    ASSERT_TRUE(Paused());
    const float pausedAt = gc.myMusic->GetTime();
    engine::Object& count = *Named(scene(), "Resume count");
    auto& text = *count.GetComponent<engine::Text>();
    Back();
    // The test song's bank has no tempo: 120 beats a minute, half a second a count.
    const ResumeCountdown::Pulse pulse = ResumeCountdown::PulseAt({}, pausedAt);
    const double goesOn = ResumeCountdown::GoesOnAfter(pulse.length, pulse.next - pausedAt);
    std::string shown;
    int frames = 0;
    while (engine::Time::timeScale == 0 && frames < 300) {
        if (count.activeSelf() && (shown.empty() || shown.back() != text.text[0])) shown += text.text;
        EXPECT_EQ(gc.myMusic->GetTime(), pausedAt) << "the music waits for the count";
        RunRig::Step();
        ++frames;
    }
    EXPECT_EQ(shown, "321");
    // Counted from the frame after the one that started the count.
    EXPECT_NEAR((frames + 1) / 60.0, goesOn, 1.01 / 60);
    EXPECT_FALSE(count.activeSelf());
    RunRig::Step(30);
    EXPECT_GT(gc.myMusic->GetTime(), pausedAt);
}

}  // namespace
