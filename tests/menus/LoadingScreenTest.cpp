// The loading screen between scenes: the target named in a shared static, the tip in
// the player's language, the load held at 0.9 until the player touches the screen,
// the turning image, and the restart and index switches built on it.
#include <gtest/gtest.h>

#include <set>

#include "RunTestKit.h"
#include "engine/audio/Audio.h"
#include "engine/ui/Ui.h"
#include "game/flow/LoadingController.h"
#include "game/menus/MenuSettings.h"
#include "game/scenes/LoadingScene.h"

using engine::SceneManager;
using runtest::RunRig;

namespace {

// A scene that only says it is there.
struct Arrived : engine::Component {
    static inline int starts = 0;
    void OnStart() override { ++starts; }
};

class LoadingScreenTest : public ::testing::Test {
protected:
    RunRig rig{"loading"};
    void SetUp() override {
        rig.Start();
        Arrived::starts = 0;
        for (const char* name : {"MainMenu", "Target"})
            SceneManager::Register(name, [](engine::Scene& s) { s.CreateObject("Marker").AddComponent<Arrived>(); });
    }
    // Switches to `target` through the loading screen: the loading scene is active
    // once this returns, its first frame not yet played.
    static LoadingController& Open(const std::string& target, bool clickToContinue) {
        LoadingSceneData::clickToContinue = clickToContinue;
        LoadingController::LoadSceneStatic(target);
        RunRig::Step();
        EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadingScene");
        return *SceneManager::ActiveScene()->FindObjectOfType<LoadingController>();
    }
    // Frames until the active scene is `name`, at most `limit`; -1 if it never is.
    static int FramesUntil(const std::string& name, int limit = 300) {
        for (int i = 1; i <= limit; ++i) {
            RunRig::Step();
            if (SceneManager::ActiveSceneName() == name) return i;
        }
        return -1;
    }
    static bool PromptShown(const LoadingController& lc) { return lc.txtClickToConitnue->activeSelf(); }
};

TEST_F(LoadingScreenTest, StartingInTheLoadingSceneWithNoTargetLoadsTheMenuWithoutTipOrTouch) {
    LoadingSceneData::clickToContinue = true;
    SceneManager::LoadScene("LoadingScene");
    SceneManager::ProcessEndOfFrame();
    auto& lc = *SceneManager::ActiveScene()->FindObjectOfType<LoadingController>();
    lc.tipsText->text = "left over";
    RunRig::Step();
    EXPECT_EQ(lc.tipsText->text, "");
    // The main menu is in the list of targets that ask for nothing: no touch.
    EXPECT_GE(FramesUntil("MainMenu"), 15);
    EXPECT_EQ(LoadingController::SceneToLoad, "MainMenu");
}

TEST_F(LoadingScreenTest, WithoutTouchTheTargetShowsOnceLoadedWithATip) {
    LoadingController& lc = Open("Target", false);
    RunRig::Step();  // the loading screen's first frame
    EXPECT_TRUE(lc.tipsText->text == "Catch the notes." || lc.tipsText->text == "Dodge the spikes.")
        << lc.tipsText->text;
    EXPECT_FALSE(PromptShown(lc));
    // The quarter second of real time, the frame that builds the target, the switch.
    const int frames = FramesUntil("Target");
    EXPECT_GE(frames, 15);
    EXPECT_LE(frames, 17);
    EXPECT_EQ(Arrived::starts, 0);
    RunRig::Step();
    EXPECT_EQ(Arrived::starts, 1);
}

TEST_F(LoadingScreenTest, TheTipFollowsTheLanguageAndEveryTipComesUp) {
    LoadingController lc;
    lc.tipsEnglish = {"a", "b", "c"};
    lc.tipsPortuguese = {"x"};
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) seen.insert(lc.GetRandomTip());
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    EXPECT_EQ(lc.GetRandomTip(), "x");
    lc.tipsPortuguese.clear();
    engine::LogCapture log;
    EXPECT_EQ(lc.GetRandomTip(), "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
}

TEST_F(LoadingScreenTest, AHeldLoadWaitsForATouchThenShowsTheTargetAfterTheWait) {
    LoadingController& lc = Open("Target", true);
    RunRig::Step(18);  // the quarter second, the load, and the scene built and held
    ASSERT_TRUE(lc.load());
    EXPECT_FLOAT_EQ(lc.load()->progress, 0.9f);
    EXPECT_TRUE(PromptShown(lc));
    EXPECT_FALSE(lc.loadingNote->gameObject().activeSelf());
    // The image keeps turning, 100 degrees a second clockwise on screen (a negative
    // angle in our interface).
    const float before = lc.loadingNote->transform().localRotation().EulerAngles().z;
    RunRig::Step(30);
    const float turned = lc.loadingNote->transform().localRotation().EulerAngles().z - before;
    EXPECT_NEAR(std::remainder(turned, 360.0f), -50.0f, 0.05f);
    // Nobody touches: it stays held.
    RunRig::Step(300);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadingScene");
    engine::Input::Script().Tap(engine::Time::frameCount + 1, 500, 500);
    // The touch frame, then the wait of 0.15 s of game time (9 frames), then the switch.
    const int frames = FramesUntil("Target", 30);
    EXPECT_EQ(frames, 1 + 9) << "waitTimeAferClick " << lc.waitTimeAferClick;
}

TEST_F(LoadingScreenTest, AClickAKeyOrAGamepadButtonCountAsATouchButAFingerHeldFromBeforeDoesNot) {
    using engine::Input;
    struct Case {
        const char* what;
        std::function<void()> act;
        bool continues;
    };
    const std::vector<Case> cases = {
        {"a tap", [] { Input::FeedTouch(0, engine::TouchPhase::Began, 300, 300); }, true},
        {"a mouse click", [] { Input::FeedMouseButton(engine::MouseButton::Left, true, 300, 300); }, true},
        {"a right click", [] { Input::FeedMouseButton(engine::MouseButton::Right, true, 300, 300); }, true},
        {"Enter", [] { Input::FeedKey(engine::Key::Enter, true); }, true},
        {"the gamepad's confirm", [] { Input::FeedGamepadButton(engine::GamepadButton::South, true); }, true},
        {"a finger held since the menu", [] { Input::FeedTouch(0, engine::TouchPhase::Stationary, 300, 300); }, false},
    };
    for (const Case& c : cases) {
        Input::ReleaseAll();
        RunRig::Step();
        LoadingController& lc = Open("Target", true);
        RunRig::Step(18);
        ASSERT_TRUE(PromptShown(lc)) << c.what;
        lc.waitTimeAferClick = 0;
        c.act();
        RunRig::Step();
        EXPECT_EQ(SceneManager::ActiveSceneName() == "Target", c.continues) << c.what;
        Input::ReleaseAll();
        RunRig::Step();
    }
}

TEST_F(LoadingScreenTest, ATargetThatNamesNoSceneLeadsToTheMenu) {
    engine::LogCapture log;
    Open("Nowhere", true);
    EXPECT_GT(FramesUntil("MainMenu", 30), 0);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"Nowhere\""));
}

TEST_F(LoadingScreenTest, TwoRequestsInOneFrameMakeOneSwitchToTheFirstTarget) {
    engine::LogCapture log;
    LoadingController::LoadSceneStatic("Target");
    LoadingController::LoadSceneStatic("MainMenu");  // the same frame: a second tap
    EXPECT_EQ(LoadingController::SceneToLoad, "Target");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "already asked for"));
    EXPECT_GT(FramesUntil("Target"), 0);
    EXPECT_EQ(Arrived::starts, 0);
}

TEST_F(LoadingScreenTest, IndexAndRestartNameTheActiveScene) {
    LoadingController::LoadSceneStatic("Target");
    ASSERT_GT(FramesUntil("Target"), 0);
    engine::LogCapture log;
    LoadingController::LoadSceneStatic(1);  // only one scene is loaded
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "position 1"));
    RunRig::Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Target");
    MenuControls().EVENT_LoadLevelIndex(0);
    EXPECT_EQ(LoadingController::SceneToLoad, "Target");
    RunRig::Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadingScene");
    ASSERT_GT(FramesUntil("Target"), 0);
    LoadingController::RestartSceneStatic();
    EXPECT_EQ(LoadingController::SceneToLoad, "Target");
}

TEST_F(LoadingScreenTest, MenuSettingsRestartUnpausesAndRebuildsTheAudioManager) {
    SceneManager::Register("Paused", [](engine::Scene& s) {
        s.CreateObject("Settings").AddComponent<MenuSettings>();
        s.CreateObject("Marker").AddComponent<Arrived>();
    });
    LoadingController::LoadSceneStatic("Paused");
    ASSERT_GT(FramesUntil("Paused"), 0);
    RunRig::Step();
    ASSERT_EQ(Arrived::starts, 1);
    engine::Time::timeScale = 0;
    SceneManager::ActiveScene()->FindObjectOfType<MenuSettings>()->RestartScene();
    EXPECT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_FALSE(engine::Audio::IsCreated());
    ASSERT_GT(FramesUntil("LoadingScene", 3), 0);
    EXPECT_FALSE(engine::Audio::isQuitting);
    ASSERT_GT(FramesUntil("Paused"), 0);
    RunRig::Step();
    EXPECT_EQ(Arrived::starts, 2);
    EXPECT_TRUE(engine::Audio::IsCreated());
}

}  // namespace
