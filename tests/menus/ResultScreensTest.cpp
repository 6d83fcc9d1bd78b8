// The screens that end a run: the finish screen's records, labels, count-up and
// finish notice, the fail screen's count-up, and the notice shown once in the menu.
#include <gtest/gtest.h>

#include "RunTestKit.h"
#include "engine/services/ActiveService.h"
#include "engine/ui/Ui.h"
#include "game/menus/FinishSongSmallPanel.h"
#include "game/menus/GameOverScreen.h"
#include "game/services/GameServicesController.h"

using runtest::RunRig;
using D = GameController::GAME_DIFFICULT;

namespace {

// SetUp registers one song and starts the rig before a test body runs. The song added as "quiet"
// shows up as "Test quiet" in labels, notices and preference keys, so expected strings use the
// longer form.
class ResultScreensTest : public ::testing::Test {
protected:
    RunRig rig{"results"};
    std::shared_ptr<SongInfo> song;
    void SetUp() override {
        song = rig.AddSong("quiet", runtest::QuietChart());
        rig.Start();
    }
    // Loads the song again on each call and runs one frame, so a table-driven test gets a newly
    // loaded run per row. The reference belongs to that run's controller; take a new one after
    // another load.
    GameOverScreen& Finish() {
        GameController& gc = rig.Load(song);
        RunRig::Step();
        return *gc.gameOver;
    }
    // Reads the label's own enabled flag, which says nothing about whether the objects above it
    // are active.
    static bool Shown(const engine::Ref<engine::Text>& label) { return label->enabled(); }
};

// A label needs a strictly higher value than the old record, while the notice depends on caught
// notes alone. It starts with "False" for a first finish and "True" for a beaten record, and is
// absent otherwise.
TEST_F(ResultScreensTest, RecordsLabelsAndNoticeFollowTheRecordsAsTheyStoodBeforeTheRun) {
    struct Case {
        const char* what;
        int catchBefore, streakBefore, pointsBefore;  // HARD records before the run
        int notes, streak, points;                    // the run
        bool notesLabel, streakLabel, pointsLabel;
        const char* notice;  // "" for none
    };
    // In the fourth row 7 notes beat 5, but streak 4 and 800 points stay below 9 and 900, so one
    // label shows and the notice is "True". The first row shows that a first finish earns its
    // notice even with 0 notes, where no label can appear because 0 does not exceed 0.
    const Case cases[] = {
        {"a first finish with nothing caught", 0, 0, 0, 0, 0, 0, false, false, false, "False:Test quiet:Hard"},
        {"a first finish", 0, 0, 0, 6, 4, 900, true, true, true, "False:Test quiet:Hard"},
        {"equal to the caught-notes record", 6, 9, 900, 6, 4, 800, false, false, false, ""},
        {"beating the caught-notes record", 5, 9, 900, 7, 4, 800, true, false, false, "True:Test quiet:Hard"},
        {"points and streak beaten, notes not", 7, 3, 100, 6, 4, 800, false, true, true, ""},
    };
    for (const Case& c : cases) {
        // The stored string is expected to hold zeros for the easy and medium records, so the song
        // is reset before the hard ones are filled in.
        song->Reset();
        song->catchNotesHard = c.catchBefore;
        song->bestStreakHard = c.streakBefore;
        song->bestPointsHard = c.pointsBefore;
        // Clears the notice and records saved by the row before; otherwise a row that expects no
        // notice would still find the old one.
        engine::Prefs::DeleteAll();
        GameOverScreen& screen = Finish();
        screen.SetInfo(song, c.notes, 8, c.streak, c.points, D::HARD);
        EXPECT_TRUE(screen.gameObject().activeSelf()) << c.what;
        EXPECT_EQ(Shown(screen.newRecordPercentage), c.notesLabel) << c.what;
        EXPECT_EQ(Shown(screen.newRecordStreak), c.streakLabel) << c.what;
        EXPECT_EQ(Shown(screen.newRecordPoints), c.pointsLabel) << c.what;
        EXPECT_EQ(engine::Prefs::GetString("GameOverMiniPanel"), c.notice) << c.what;
        // The first character of the expected notice is zero only for the empty string, so this
        // expects a pending panel exactly when a notice was written.
        EXPECT_EQ(FinishSongSmallPanel::ShowPanel(), *c.notice != 0) << c.what;
        // The records are stored whatever the labels say.
        const std::string stored = "0:0:" + std::to_string(std::max(c.catchBefore, c.notes)) +
                                   ":0:0:" + std::to_string(std::max(c.streakBefore, c.streak)) +
                                   ":0:0:" + std::to_string(std::max(c.pointsBefore, c.points)) + ":";
        // Nine fields in three groups: caught notes, streaks, points, each in the order easy,
        // medium, hard. The fourth row gives "0:0:7:0:0:9:0:0:900:", mixing the new note count
        // with the older, better streak and points.
        EXPECT_EQ(engine::Prefs::GetString("songTest quiet"), stored) << c.what;
        // The screen's first live frame hid nothing that SetInfo showed.
        RunRig::Step();
        EXPECT_EQ(Shown(screen.newRecordPoints), c.pointsLabel) << c.what;
    }
}

// The rig runs 60 steps to the second, and the count-up lasts one second. Names and the note total
// are written at once, while the counted values start at zero before any frame has run.
TEST_F(ResultScreensTest, NumbersCountUpFromZeroAndEndExactlyOnTheirValues) {
    GameOverScreen& screen = Finish();
    screen.SetInfo(song, 7, 8, 5, 1234, D::MEDIUM);
    EXPECT_EQ(screen.LevelName->text, "Test quiet");
    EXPECT_EQ(screen.songArtist->text, "Nobody");
    EXPECT_EQ(screen.LevelDifficult->text, "Medium");
    EXPECT_EQ(screen.notesTotal_GO->text, "8");
    EXPECT_EQ(screen.notesCatch_GO->text, "0");
    EXPECT_EQ(screen.pointsText_GO->text, "0");
    EXPECT_EQ(screen.percentageCatch_GO->text, "0.0 %");
    RunRig::Step(30);  // half of the second
    // Counted values are cut to whole numbers: half of 1234 is 617, and half of a streak of 5 is
    // 2.5, shown as "2".
    EXPECT_EQ(screen.pointsText_GO->text, std::to_string(static_cast<int>(0.5f * 1234)));
    EXPECT_EQ(screen.bestStreak_GO->text, "2");
    RunRig::Step(29);
    EXPECT_NE(screen.pointsText_GO->text, "1234");  // 59 of 60 steps
    // This makes 61 steps, one more than the count-up needs, so a rounding error in the summed
    // frame times cannot leave the numbers just short of the end.
    RunRig::Step(2);
    EXPECT_EQ(screen.notesCatch_GO->text, "7");
    EXPECT_EQ(screen.bestStreak_GO->text, "5");
    EXPECT_EQ(screen.pointsText_GO->text, "1234");
    // 7 caught of 8 is 87.5 percent; the share comes from the two note counts, not from the
    // points.
    EXPECT_EQ(screen.percentageCatch_GO->text, "87.5 %");
}

TEST_F(ResultScreensTest, PercentagesKeepOneDecimalWithTheLanguagesSeparator) {
    struct Case {
        float percent;
        GameVariables::Language lang;
        const char* shown;
    };
    using L = GameVariables::Language;
    // The decimal stays even for whole values, so 0 reads "0,0 %" and 100 reads "100.0 %". A third
    // of 100 checks that further digits are dropped.
    for (const Case& c : {Case{87.5f, L::ENGLISH, "87.5 %"}, Case{87.5f, L::PORTUGUESE, "87,5 %"},
                          Case{100.0f / 3, L::ENGLISH, "33.3 %"}, Case{100.0f / 3, L::PORTUGUESE, "33,3 %"},
                          Case{0, L::PORTUGUESE, "0,0 %"}, Case{100, L::ENGLISH, "100.0 %"}}) {
        GameVariables::lang = c.lang;
        EXPECT_EQ(GameOverScreen::PercentageText(c.percent), c.shown) << c.percent;
    }
    // The language is set before the scene loads, so both the difficulty name and the counted
    // percentage must follow it. One note of three ends on "33,3 %".
    GameVariables::lang = L::PORTUGUESE;
    GameOverScreen& screen = Finish();
    screen.SetInfo(song, 1, 3, 1, 10, D::HARD);
    EXPECT_EQ(screen.LevelDifficult->text, "Difícil");
    RunRig::Step(61);
    EXPECT_EQ(screen.percentageCatch_GO->text, "33,3 %");
}

// The share is cut, not rounded: 0.999 must end on "99%", so a run lost just before the end does
// not claim the whole song.
TEST_F(ResultScreensTest, TheFailScreenCountsUpToTheShareOfTheSongPlayed) {
    GameController& gc = rig.Load(song);
    RunRig::Step();
    GameOverScreenFail& fail = *gc.gameOverFail;
    // Deduction turns the string literals into pointers, which gives the three pairs one common
    // type although the literals differ in length; the braced list needs that.
    for (auto [share, last] : {std::pair{1.0f, "100%"}, std::pair{0.0f, "0%"}, std::pair{0.999f, "99%"}}) {
        // The test calls SetInfo directly instead of losing lives, so it switches the screen on
        // itself. The same screen is reused, and the "0%" check shows that a new count does not
        // continue from the last one.
        fail.gameObject().SetActive(true);
        fail.SetInfo(share);
        EXPECT_EQ(fail.percentageNumber->text, "0%") << share;
        RunRig::Step(61);
        EXPECT_EQ(fail.percentageNumber->text, last) << share;
    }
}

TEST_F(ResultScreensTest, AFinishedRunReportsItsAchievementAndPointsToTheService) {
    // The id is set for medium only, matching the difficulty passed to SetInfo below.
    song->idAchievementMedium = "b";
    // The flag is static, so it is cleared first; a value left from earlier would end the sign-in
    // wait before this service had answered.
    GameServicesController::isSingedIn = false;
    ASSERT_TRUE(engine::services::StartActive("", rig.root / "data", nullptr));
    GameController& gc = rig.Load(song);
    RunRig::Step();
    ASSERT_TRUE(GameServicesController::instance.get()) << "the game scene has no games-service front";
    // The local service signs in on its own; the report then goes to it.
    for (int i = 0; i < 600000 && !GameServicesController::isSingedIn; ++i) RunRig::Step();
    // The wait above is bounded, so a service that never signs in fails here instead of hanging
    // the test.
    ASSERT_TRUE(GameServicesController::isSingedIn);
    // The capture must exist before SetInfo, because the first expected line is already logged
    // when that call returns.
    engine::LogCapture log;
    gc.gameOver->SetInfo(song, 3, 8, 3, 300, D::MEDIUM);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Checking if can unlock achievement id:  b"));
    // This rig's assets list no achievement "b" or leaderboard for the song: both fail,
    // which only the log shows.
    for (int i = 0; i < 600000 && !log.Contains("Score 300"); ++i) RunRig::Step();
    // The wait stops at the score line, so the achievement's line has to be in the log by then.
    // The texts are matched with the spelling the code logs.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Achievemnt b still locked :( "));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Score 300 to leaderboard_quiet_medium not reported"));
    // Stops the service and clears the static flag, so a later test does not start out signed in.
    engine::services::StopActive();
    GameServicesController::isSingedIn = false;
}

TEST_F(ResultScreensTest, TheScreensButtonsRestartTheRunOrGoBackToTheMenuThroughTheLoadingScreen) {
    struct Case {
        const char* button;
        bool finished;  // the finish screen, else the fail screen
        const char* lands;
    };
    for (const Case& c : {Case{"Restart finish", true, "gameScene"}, Case{"Menu finish", true, "MainMenu"},
                          Case{"Restart fail", false, "gameScene"}, Case{"Menu fail", false, "MainMenu"}}) {
        GameController& gc = rig.Load(song);
        RunRig::Step();
        if (c.finished) {
            gc.ShowGameOver();
        } else {
            // Three lost lives bring up the fail screen. The steps in between let the game handle
            // each loss before the next event.
            for (int i = 0; i < 3; ++i) {
                gc.EVENT_LostOneLife();
                RunRig::Step(2);
            }
        }
        engine::Object* button = gc.scene().Find(c.button);
        // Being active in the hierarchy proves the right screen is really open; a button found
        // under a hidden screen would not do.
        ASSERT_TRUE(button && button->activeInHierarchy()) << c.button;
        engine::Time::timeScale = 0;  // a button pressed on a paused game still leaves it
        button->GetComponent<engine::Button>()->Invoke();
        RunRig::Step();
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "LoadingScene") << c.button;
        // The loading screen gets at most 60 frames to hand over; if it does not, the name check
        // below fails.
        for (int i = 0; i < 60 && engine::SceneManager::ActiveSceneName() == "LoadingScene"; ++i) RunRig::Step();
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), c.lands) << c.button;
        EXPECT_EQ(engine::Time::timeScale, 1.0f) << c.button;
        EXPECT_EQ(GameVariables::songRepeat, 0.0f) << c.button;  // neither is a step into the endless mode
    }
}

// ---- the notice in the menu ----------------------------------------------------------------

class FinishNoticeTest : public ResultScreensTest {
protected:
    // The main menu, as the game opens it after a run.
    FinishSongSmallPanel* OpenMenu() {
        engine::SceneManager::LoadScene("MainMenu");
        // The scene change takes effect at the end of the frame. Running only that part gives a
        // loaded menu whose first frame has not run, which is the state the next check needs.
        engine::SceneManager::ProcessEndOfFrame();
        auto* panel = engine::SceneManager::ActiveScene()->FindObjectOfType<FinishSongSmallPanel>();
        EXPECT_FALSE(Visible(panel)) << "the menu's first picture shows no notice before its first frame";
        RunRig::Step();
        return panel;
    }
    // The panel's own object carries the component; its first child is the part that is shown and
    // hidden.
    static bool Visible(FinishSongSmallPanel* p) { return p->transform().GetChild(0).gameObject().activeSelf(); }
};

TEST_F(FinishNoticeTest, ShowsOnceWithTheLaterOfTwoNotices) {
    auto other = rig.AddSong("other", runtest::QuietChart());
    rig.Start();
    FinishSongSmallPanel::SetKey(false, *other, D::EASY);
    // Both calls write the same single slot, so the second replaces the first and the menu names
    // only this song.
    FinishSongSmallPanel::SetKey(true, *song, D::HARD);  // a later qualifying run
    FinishSongSmallPanel* panel = OpenMenu();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(Visible(panel));
    // Two spaces between "by" and the artist: the piece ends in one, one follows it.
    EXPECT_EQ(panel->txtYouFinished->text, "You finished Test quiet by  Nobody!");
    EXPECT_FALSE(panel->imgArtist->sprite.empty());  // the song's picture, or its placeholder
    // Showing the panel uses up the notice, which is why the second menu below stays empty and
    // logs its line instead.
    EXPECT_FALSE(FinishSongSmallPanel::ShowPanel());
    panel->gameObject().GetComponentInChildren<engine::Button>()->Invoke();  // OK puts it away
    EXPECT_FALSE(Visible(panel));

    engine::LogCapture log;
    panel = OpenMenu();
    EXPECT_FALSE(Visible(panel));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "nao Mostrar painel"));
}

TEST_F(FinishNoticeTest, PortugueseSentenceAndANoticeForASongNoLongerListed) {
    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    FinishSongSmallPanel::SetKey(false, *song, D::MEDIUM);
    // The difficulty is stored as the word of the current language, not as a number, so the notice
    // text itself changes with the language.
    EXPECT_EQ(FinishSongSmallPanel::s, "False:Test quiet:Médio");
    FinishSongSmallPanel* panel = OpenMenu();
    EXPECT_EQ(panel->txtYouFinished->text, "Você terminou Test quiet por  Nobody!");

    // Written straight into the preferences, since SetKey needs a song object and this title
    // belongs to none in the list.
    engine::Prefs::SetString("GameOverMiniPanel", "True:Gone song:Easy");
    engine::LogCapture log;
    panel = OpenMenu();
    EXPECT_FALSE(Visible(panel));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "MUSICA NAO ENCONTRADA"));
    EXPECT_TRUE(FinishSongSmallPanel::ShowPanel());  // kept until it can be filled
}

TEST_F(ResultScreensTest, TheRecordsStoredAreTheResultTheRunHandsOnNotTheControllersFields) {
    GameController& gc = rig.Load(song);
    RunRig::Step();
    RunResult r;
    r.song = song;
    r.difficulty = D::MEDIUM;
    r.notesCaught = 5;
    r.notesTotal = 8;
    r.bestStreak = 4;
    r.points = 777;
    r.finished = true;
    // Decoy values: had the screen read the controller's fields, 90 would turn up in the stored
    // record or in the counted notes.
    gc.highestStreak = 90;  // what the controller holds is not what is stored
    gc.notesCatch = 90;
    gc.onRunFinished.Invoke(r);
    // Medium is the middle field of each group of three, so 5, 4 and 777 land in the second, fifth
    // and eighth places.
    EXPECT_EQ(engine::Prefs::GetString("songTest quiet"), "0:5:0:0:4:0:0:777:0:");
    EXPECT_TRUE(gc.gameOver->gameObject().activeSelf());
    RunRig::Step(61);
    EXPECT_EQ(gc.gameOver->notesCatch_GO->text, "5");
    EXPECT_EQ(gc.gameOver->notesTotal_GO->text, "8");
}

TEST_F(ResultScreensTest, AnAutoplayRunThatFinishesStoresItsRecords) {
    auto full = rig.AddSong("full", runtest::MakeChart(40));
    rig.Start();  // the new song's music in the bank
    Autoplay::enabled = true;
    GameController& gc = rig.Load(full, D::EASY);
    const RunRig::RunEnd end = RunRig::PlayToEnd(gc);
    ASSERT_TRUE(end.finished);
    const int points = end.result.points;
    EXPECT_EQ(points, gc.pointsController->points);
    // The chart has 40 notes and autoplay catches them all without a break, so notes and streak
    // are both 40. Easy comes first in each group.
    EXPECT_EQ(engine::Prefs::GetString("songTest full"), "40:0:0:40:0:0:" + std::to_string(points) + ":0:0:");
    EXPECT_EQ(engine::Prefs::GetString("GameOverMiniPanel"), "False:Test full:Easy");
    EXPECT_TRUE(gc.gameOver->newRecordPercentage->enabled());
}

}  // namespace
