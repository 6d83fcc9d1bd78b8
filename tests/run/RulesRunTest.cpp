// The run's rules alone: the game scene built with no interface object (no canvas,
// text, image or button, no games-service front) still plays a run to its end, and the
// run's result is the value every consumer reads.
#include <gtest/gtest.h>

#include "RunTestKit.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiRect.h"
#include "game/scenes/GameScene.h"
#include "game/services/GameServicesController.h"

using runtest::RunRig;

namespace {

class RulesRunTest : public ::testing::Test {
protected:
    RunRig rig{"rules"};

    GameController& LoadRules(const std::shared_ptr<SongInfo>& song) {
        engine::SceneManager::Register("rules",
                                       [](engine::Scene& s) { BuildGameSceneWith(s, {.withInterface = false}); });
        GameVariables::songToLoad = song;
        GameVariables::dIFFICULT = GAME_DIFFICULT::HARD;
        engine::SceneManager::LoadScene("rules");
        engine::SceneManager::ProcessEndOfFrame();
        return *GameController::instance.get();
    }

    // Plays until the run reports its end; the result as the report carried it.
    static RunResult PlayToResult(GameController& gc, int& frames) {
        RunResult result;
        bool ended = false;
        const engine::ListenerHandle heard = GameController::runEnded.AddListener([&](const GameController::RunEnd& e) {
            ASSERT_NE(e.result, nullptr);
            result = *e.result;
            ended = true;
        });
        const int limit = static_cast<int>((gc.song->songDuration + 30.0f) * 60.0f);
        for (frames = 0; frames < limit && !ended; ++frames) RunRig::Step();
        GameController::runEnded.RemoveListener(heard);
        EXPECT_TRUE(ended) << "no end after " << frames << " frames";
        return result;
    }

    static void ExpectNoInterface(const engine::Scene& s) {
        EXPECT_EQ(s.FindObjectOfType<engine::UiRect>(true), nullptr);
        EXPECT_EQ(s.FindObjectOfType<engine::Graphic>(true), nullptr);
        EXPECT_EQ(s.FindObjectOfType<engine::Selectable>(true), nullptr);
        EXPECT_EQ(s.FindObjectOfType<GameServicesController>(true), nullptr);
    }
};

TEST_F(RulesRunTest, AnAutoplayRunWithNoInterfaceFinishesWithEveryNoteInItsResult) {
    const runtest::TestChart chart = runtest::MakeChart(120);
    auto song = rig.AddSong("rules", chart);
    rig.Start();
    Autoplay::enabled = true;
    GameController& gc = LoadRules(song);
    ExpectNoInterface(gc.scene());
    int frames = 0;
    const RunResult r = PlayToResult(gc, frames);
    ExpectNoInterface(gc.scene());
    EXPECT_TRUE(r.finished);
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.song, song);
    EXPECT_EQ(r.songName, song->songName);
    EXPECT_EQ(r.difficulty, GAME_DIFFICULT::HARD);
    EXPECT_EQ(r.notesTotal, chart.noteCount);
    EXPECT_EQ(r.notesCaught, chart.noteCount);
    EXPECT_EQ(r.bestStreak, chart.noteCount);
    EXPECT_EQ(r.livesLeft, 3);
    EXPECT_GT(r.points, 0);
    EXPECT_EQ(r.points, gc.pointsController->points);
    EXPECT_EQ(r.endlessRepeat, 0);
    EXPECT_EQ(r.songSpeed, 1.0f);
    EXPECT_EQ(r.modifiers, 0u);
    EXPECT_TRUE(r.pressOffsetsMs.empty());
    // The controller keeps the same value for whoever asks after the end.
    EXPECT_EQ(gc.result.notesCaught, r.notesCaught);
    EXPECT_EQ(gc.state, GAME_STATE::GAME_OVER);
    // With no finish screen nothing stores the records: the rules only judge.
    EXPECT_EQ(song->catchNotesHard, 0);
}

TEST_F(RulesRunTest, ThreeSpikesInTheBallsLaneEndTheRunFailedWithItsProgress) {
    // Notes in lane 1 the ball never goes for, spikes in the middle lane it stays in.
    runtest::TestChart chart;
    for (int i = 0; i < 8; ++i) chart.notes.push_back({2.0 + i, runtest::PitchOfLayer(1)});
    chart.noteCount = 8;
    chart.lastNoteSeconds = 9;
    for (double t : {2.5, 4.5, 6.5}) chart.obstacles.push_back({t, runtest::PitchOfLayer(2)});
    auto song = rig.AddSong("spikes", chart);
    rig.Start();
    GameController& gc = LoadRules(song);
    int failedScreens = 0;
    gc.onRunFailed.AddListener([&](const RunResult& r) { failedScreens += r.failed; });
    int frames = 0;
    const RunResult r = PlayToResult(gc, frames);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.finished);
    EXPECT_EQ(r.livesLeft, 0);
    EXPECT_EQ(r.notesCaught, 0);
    EXPECT_EQ(failedScreens, 1);
    EXPECT_GT(r.progress, 0.0f);
    EXPECT_LT(r.progress, 1.0f);
    EXPECT_EQ(r.progress, gc.percentage);
}

}  // namespace
