// The run controller in the game scene: lives and their guard, hearts, the streak and
// music score rules, the finish and the death, the endless mode's carried values.
#include <gtest/gtest.h>

#include "RunTestKit.h"
#include "engine/ui/Ui.h"
#include "game/audio/MyMusicController.h"
#include "game/menus/FinishSongSmallPanel.h"
#include "game/services/GameServicesController.h"

using runtest::RunRig;
using D = GameController::GAME_DIFFICULT;

namespace {

class RunControllerTest : public ::testing::Test {
protected:
    RunRig rig{"controller"};
    std::shared_ptr<SongInfo> song;
    void SetUp() override {
        song = rig.AddSong("quiet", runtest::QuietChart());
        rig.Start();
    }
    GameController& Begin() {
        GameController& gc = rig.Load(song);
        RunRig::Step();  // the run start
        return gc;
    }
    static std::vector<bool> Hearts(const GameController& gc) {
        std::vector<bool> shown;
        for (auto& h : gc.hearts) shown.push_back(h->enabled());
        return shown;
    }
};

TEST_F(RunControllerTest, LifeGuardTakesOneLifePerTwoUpdatesAndHidesHeartsFromTheLast) {
    GameController& gc = Begin();
    ASSERT_EQ(gc.hearts.size(), 3u);
    int lost = 0, dead = 0, failedEnds = 0;
    gc.onLostLife.AddListener([&] { ++lost; });
    GameController::runEnded.AddListener([&](const GameController::RunEnd& e) { failedEnds += e.failed; });
    gc.onDead.AddListener([&] { ++dead; });

    gc.EVENT_LostOneLife();
    gc.EVENT_LostOneLife();  // the guard is closed: ignored
    EXPECT_EQ(gc.curretnLifes, 2);
    EXPECT_EQ(Hearts(gc), (std::vector<bool>{true, true, false}));
    RunRig::Step();
    gc.EVENT_LostOneLife();  // one update since the loss: still closed
    EXPECT_EQ(gc.curretnLifes, 2);
    RunRig::Step();
    gc.EVENT_LostOneLife();  // the second update opened it
    EXPECT_EQ(gc.curretnLifes, 1);
    EXPECT_EQ(lost, 2);
    EXPECT_EQ(dead, 0);

    // The last life: the current streak (not the highest) goes to the records.
    gc.streak = 4;
    gc.highestStreak = 30;
    gc.percentage = 0.4567f;
    RunRig::Step(2);
    gc.EVENT_LostOneLife();
    EXPECT_EQ(gc.curretnLifes, 0);
    EXPECT_EQ(Hearts(gc), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(dead, 1);
    EXPECT_EQ(song->bestStreakHard, 4);
    ASSERT_TRUE(gc.gameOverFail);
    EXPECT_TRUE(gc.gameOverFail->gameObject().activeInHierarchy());
    EXPECT_EQ(gc.gameOverFail->percentageNumber->text, "0%");
    EXPECT_EQ(failedEnds, 1);
    EXPECT_EQ(gc.state, GameController::GAME_STATE::PLAYING);  // death does not end the state
    RunRig::Step(61);                                          // the fail screen's second of counting up
    EXPECT_EQ(gc.gameOverFail->percentageNumber->text, "45%");
    // A further hit once the guard opens runs the death steps again; the run has
    // already ended, so it is not reported twice.
    gc.EVENT_LostOneLife();
    EXPECT_EQ(dead, 2);
    EXPECT_EQ(failedEnds, 1);
}

TEST_F(RunControllerTest, StreakStepsAndMusicScoreBounds) {
    GameController& gc = Begin();
    int steps = 0, lostHooks = 0;
    gc.onEarnMultiplier.AddListener([&] { ++steps; });
    gc.onLostStreak.AddListener([&] { ++lostHooks; });
    std::vector<int> stepsAt;
    for (int i = 1; i <= 31; ++i) {
        gc.EarnPoints();
        gc.EarnStreak();
        if (i == 10 || i == 11 || i == 20 || i == 30 || i == 31) stepsAt.push_back(steps);
    }
    EXPECT_EQ(stepsAt, (std::vector<int>{1, 1, 2, 3, 3}));
    EXPECT_EQ(gc.multiplier, 3);
    EXPECT_EQ(gc.highestStreak, 31);
    EXPECT_EQ(gc.notesCatch, 31);
    EXPECT_EQ(gc.musicPoints, 100);  // 8 notes: a step of 100 per catch, capped
    EXPECT_EQ(gc.streakText->text, "31");

    gc.LostStreak();
    EXPECT_EQ(gc.musicPoints, 85);
    EXPECT_EQ(gc.streak, 0);
    EXPECT_EQ(gc.streakText->text, "0");
    EXPECT_EQ(lostHooks, 1);
    for (int i = 0; i < 7; ++i) gc.LostStreak();  // no streak left: score only, no hook
    EXPECT_EQ(gc.musicPoints, 0);
    EXPECT_EQ(lostHooks, 1);
    EXPECT_EQ(gc.myMusic->_lastMelodyTime, 0.0f);

    gc.EarnPoints();
    gc.EarnStreak();
    gc.ShowGameOver();
    const int before = gc.musicPoints;
    gc.LostStreak();  // after the finish screen nothing changes
    EXPECT_EQ(gc.musicPoints, before);
    EXPECT_EQ(gc.streak, 1);
}

TEST(RunControllerRules, MusicScoreStepDifficultyWordsAndTrailTimes) {
    struct Step {
        int total, step;
    };
    for (Step s : {Step{200, 2}, Step{300, 1}, Step{50, 8}, Step{4, 100}, Step{3, 100}, Step{0, 100}, Step{404, 1},
                   Step{534, 1}})
        EXPECT_EQ(GameController::MusicPointsStep(s.total), s.step) << s.total << " notes";

    struct Word {
        const char* text;
        D d;
    };
    for (Word w : {Word{"medium", D::MEDIUM}, Word{"Medium", D::EASY}, Word{"Hard", D::HARD}, Word{"hard", D::EASY},
                   Word{"", D::EASY}})
        EXPECT_EQ(GameController::GetDifficultEnum(w.text), w.d) << '"' << w.text << '"';

    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    EXPECT_EQ(GameController::GetDifficultString(D::MEDIUM), "Médio");
    EXPECT_EQ(GameController::GetDifficultString(static_cast<D>(5)), "Error getStringDifficult");
    GameVariables::lang = static_cast<GameVariables::Language>(2);
    EXPECT_EQ(GameController::GetDifficultString(D::EASY), "Error getStringDifficult");
    GameVariables::lang = GameVariables::Language::ENGLISH;
    EXPECT_EQ(GameController::GetDifficultString(D::HARD), "Hard");

    EXPECT_FLOAT_EQ(GameController::GetTrailTime(D::MEDIUM), 0.875f);
    EXPECT_FLOAT_EQ(GameController::GetTrailTime(D::HARD), 0.75f);
    EXPECT_FLOAT_EQ(GameController::GetTrailTime(static_cast<D>(9)), 1.0f);
}

TEST_F(RunControllerTest, EndlessRepeatsCarryLivesStreakAndPoints) {
    GameController& first = Begin();
    EXPECT_EQ(first.endlessSpeedMenuGO->text, "1x");
    first.EVENT_LostOneLife();
    first.streak = 35;
    first.pointsController->points = 1234;
    first.ShowGameOver();
    EXPECT_EQ(first.pointsController->gameOverPointsText->text, "");  // a normal run leaves it
    EXPECT_TRUE(first.continueBtn->interactable);

    engine::LogCapture log;
    first.SpeedUpButtonClick();
    first.SpeedUpButtonClick();  // before the reload: carries nothing more
    int said = 0;
    for (auto& l : log.Lines()) said += l.text == "game va 1";
    EXPECT_EQ(said, 1);
    EXPECT_EQ(GameVariables::songRepeat, 1.0f);
    EXPECT_EQ(LoadingController::SceneToLoad, "gameScene");

    GameController* next = RunRig::NextRun(&first);  // through the loading screen
    ASSERT_TRUE(next);
    GameController& second = *next;
    EXPECT_EQ(GameVariables::songSpeed, 1.1f);
    EXPECT_EQ(second.curretnLifes, 2);
    EXPECT_EQ(Hearts(second), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(second.streak, 35);
    EXPECT_EQ(second.pointsController->points, 1234);
    EXPECT_EQ(second.endlessTxtStart->text, "1.1x");
    EXPECT_FALSE(second.restartButton->gameObject().activeSelf());
    EXPECT_TRUE(second.endlessPanelGO->activeSelf());
    EXPECT_FALSE(GameController::JaCarregouEndless);

    second.pointsController->points = 2000;
    second.ShowGameOver();
    EXPECT_EQ(second.pointsController->gameOverPointsText->text, "2000");  // an endless repeat shows its points
    second.SpeedUpButtonClick();
    ASSERT_TRUE(RunRig::NextRun(&second));
    EXPECT_EQ(GameVariables::songSpeed, 1.2f);
    EXPECT_EQ(GameController::instance->endlessTxtMenu->text, "1.2x");

    // Back at the menu the endless values are reset; the next run is a normal one.
    GameVariables::songRepeat = 0;
    GameController& normal = rig.Load(song);
    RunRig::Step();
    EXPECT_EQ(GameVariables::songSpeed, 1.0f);
    EXPECT_EQ(normal.curretnLifes, 3);
    EXPECT_EQ(normal.streak, 0);
    EXPECT_EQ(PointsController::acumulatedPoints, 0);
    EXPECT_EQ(GameController::acumuletedLifes, 0);
}

TEST_F(RunControllerTest, GameOverMusicFadesFromTheFinishValuesOverThreeSeconds) {
    GameController& gc = Begin();
    MyMusicController& music = *gc.myMusic;
    RunRig::Step(120);  // the ball has reached the starting point: the music plays
    music.SetValue(0.8f);
    music.SetValueMelody(1.0f);
    gc.ShowGameOver();
    EXPECT_EQ(gc.state, GameController::GAME_STATE::GAME_OVER);
    EXPECT_TRUE(gc.gameOver->gameObject().activeSelf());
    RunRig::Step(90);
    EXPECT_NEAR(music._lastHarmonyTime, 0.4f, 0.01f);
    EXPECT_NEAR(music._lastMelodyTime, 0.5f, 0.01f);
    RunRig::Step(91);
    EXPECT_EQ(music._lastHarmonyTime, 0.0f);
    EXPECT_EQ(music._lastMelodyTime, 0.0f);
    EXPECT_NEAR(music.GetTime(), 6.0f, 0.05f);  // the game-over form restarts at the chart's zero
}

TEST_F(RunControllerTest, BackKeyPausesOnlyWhilePlayingAndLostFocusOnlyWithLives) {
    using S = GameController::GAME_STATE;
    for (S state : {S::PLAYING, S::PAUSED, S::GAME_OVER}) {
        GameController& gc = rig.Load(song);
        RunRig::Step();
        gc.state = state;
        engine::Input::Script().KeyPress(engine::Time::frameCount + 1, engine::Key::Back);
        RunRig::Step();
        EXPECT_EQ(engine::Time::timeScale, state == S::PLAYING ? 0.0f : 1.0f) << static_cast<int>(state);
        engine::Time::timeScale = 1;
    }
    // The app losing focus pauses a run that still has lives.
    for (int lives : {1, 0}) {
        GameController& gc = rig.Load(song);
        RunRig::Step();
        gc.curretnLifes = lives;
        engine::App::SetPaused(true);
        EXPECT_EQ(engine::Time::timeScale, lives > 0 ? 0.0f : 1.0f) << lives << " lives";
        engine::App::SetPaused(false);
        engine::Time::timeScale = 1;
    }
}

// The statics a run, the menu or a host change, the three a hand-kept list once missed
// among them: the run kit's reset puts each back as the program started.
TEST(GameStaticsTest, TheRunKitsResetPutsEveryGameStaticBack) {
    GameVariables::sincronization = 1.5f;
    GameVariables::fixedSincronization = -0.5f;
    GameVariables::songToLoad = std::make_shared<SongInfo>();
    GameVariables::songSpeed = 1.3f;
    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    GameController::cannotStart = "no chart";
    GameController::acumuletedLifes = 2;
    GameController::JaCarregouEndless = true;
    GameController::runEnded.AddListener([](const GameController::RunEnd&) {});
    GameServicesController::isSingedIn = true;
    GameServicesController::username = "ana";
    FinishSongSmallPanel::s = "True:Song:Hard";
    LoadingController::SceneToLoad = "gameScene";
    PointsController::acumulatedPoints = 900;
    Autoplay::enabled = true;
    RunRig::ResetStatics();
    EXPECT_EQ(GameVariables::sincronization, 0.0f);
    EXPECT_EQ(GameVariables::fixedSincronization, 0.0f);
    EXPECT_EQ(GameVariables::songToLoad, nullptr);
    EXPECT_EQ(GameVariables::songSpeed, 1.0f);
    EXPECT_EQ(GameVariables::lang, GameVariables::Language::ENGLISH);
    EXPECT_EQ(GameController::cannotStart, "");
    EXPECT_EQ(GameController::acumuletedLifes, 0);
    EXPECT_FALSE(GameController::JaCarregouEndless);
    EXPECT_EQ(GameController::runEnded.Count(), 0u);
    EXPECT_FALSE(GameServicesController::isSingedIn);
    EXPECT_EQ(GameServicesController::username, "");
    EXPECT_EQ(FinishSongSmallPanel::s, "");
    EXPECT_EQ(LoadingController::SceneToLoad, "");
    EXPECT_EQ(PointsController::acumulatedPoints, 0);
    EXPECT_FALSE(Autoplay::enabled);
    EXPECT_EQ(MyMusicController::timeOffset, kMusicLeadInSeconds);
}

}  // namespace
