// What a finished run stores, whichever way it was started: the records already stored
// are never lowered (the menu's card reads them before a run, but a run from the
// command line, a restart, an endless repeat or one the loading screen starts does
// not), "New record!" is measured against them, and a record the disk had no room for
// is never claimed but kept and stored once there is room.
#include <gtest/gtest.h>

#include "RunTestKit.h"
#include "engine/ui/Ui.h"
#include "kit/FullDisk.h"

using runtest::RunRig;
using D = GameController::GAME_DIFFICULT;

namespace {

// A record of an earlier session: easy with 5 notes, a streak of 5 and points no run of
// this chart reaches; medium with 7, 7 and 70000.
constexpr const char* kEarlier = "5:7:0:5:7:0:999999:70000:0:";

class RecordsRunTest : public ::testing::Test {
protected:
    RunRig rig{"records"};
    std::shared_ptr<SongInfo> song;
    runtest::TestChart chart = runtest::MakeChart(12);
    void SetUp() override {
        song = rig.AddSong("kept", chart);
        rig.Start();
        Autoplay::enabled = true;
    }
    // The run in progress, once the loading screen has made it.
    static GameController* Started(GameController* previous = nullptr) { return RunRig::NextRun(previous); }
    static bool Shown(const engine::Ref<engine::Text>& label) { return label && label->enabled(); }
};

TEST_F(RecordsRunTest, EveryWayARunStartsKeepsTheStoredRecordsAndMeasuresAgainstThem) {
    struct Way {
        const char* name;
        bool otherGame;  // another game stores a hard record while this one plays
        // Starts the run whose finish is checked; the song's records in memory were never read.
        std::function<GameController*(RunRig&, const std::shared_ptr<SongInfo>&)> start;
    };
    const Way ways[] = {
        {"the game scene at once", false,
         [](RunRig& r, const std::shared_ptr<SongInfo>& s) {
             GameController* gc = &r.Load(s, D::EASY);
             RunRig::Step();
             return gc;
         }},
        {"the loading screen's target, as --song starts it", false,
         [](RunRig&, const std::shared_ptr<SongInfo>& s) {
             GameVariables::songToLoad = s;
             GameVariables::dIFFICULT = D::EASY;
             LoadingController::SceneToLoad = "gameScene";
             engine::SceneManager::LoadScene(LoadingController::kLoadingScene);
             engine::SceneManager::ProcessEndOfFrame();
             return Started();
         }},
        {"a restart from the pause panel", false,
         [](RunRig& r, const std::shared_ptr<SongInfo>& s) {
             GameController* first = &r.Load(s, D::EASY);
             RunRig::Step(30);
             first->pauseBtn->Invoke();
             RunRig::Step();
             first->restartButton->Invoke();
             return Started(first);
         }},
        {"an endless repeat, with another game storing a record meanwhile", true,
         [](RunRig& r, const std::shared_ptr<SongInfo>& s) {
             GameController* first = &r.Load(s, D::EASY);
             if (!RunRig::PlayToEnd(*first).finished) return static_cast<GameController*>(nullptr);
             engine::Prefs::SetString(s->PrefsKey(), "12:7:3:12:7:3:999999:70000:300:");
             first->continueBtn->Invoke();
             return Started(first);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        rig.Start();
        Autoplay::enabled = true;
        song->Reset();  // as a game started without the menu holds them
        engine::Prefs::SetString(song->PrefsKey(), kEarlier);
        GameController* gc = way.start(rig, song);
        ASSERT_NE(gc, nullptr);
        const RunRig::RunEnd end = RunRig::PlayToEnd(*gc);
        ASSERT_TRUE(end.finished);
        // Easy's notes and streak rise to the run's (an endless repeat carries its
        // streak on), its points stay; medium stays, and so does hard, which the other
        // game raised.
        const std::string hard = way.otherGame ? "3" : "0", hardPoints = way.otherGame ? "300" : "0";
        const std::string stored = engine::Prefs::GetString(song->PrefsKey());
        EXPECT_EQ(stored, std::to_string(chart.noteCount) + ":7:" + hard + ":" + std::to_string(gc->highestStreak) +
                              ":7:" + hard + ":999999:70000:" + hardPoints + ":");
        EXPECT_EQ(song->RecordsText(), stored);              // what the menu shows next
        EXPECT_FALSE(Shown(gc->gameOver->newRecordPoints));  // the stored points were not beaten
        EXPECT_FALSE(gc->gameOver->recordNotStored->gameObject().activeSelf());
    }
}

TEST_F(RecordsRunTest, AFullDiskIsSaidOnTheFinishScreenAndTheRecordIsStoredOnceThereIsRoom) {
    const std::filesystem::path store = rig.root / "data" / "prefs.sqlite";
    ASSERT_TRUE(engine::Prefs::Open(store.string()));
    testkit::FullDisk disk;
    GameController& gc = rig.Load(song, D::MEDIUM);
    RunRig::Step(60);
    disk.Fill();  // the disk fills while the run plays
    engine::LogCapture log;
    ASSERT_TRUE(RunRig::PlayToEnd(gc).finished);
    GameOverScreen& screen = *gc.gameOver;
    // Never "New record!" for a record that was not kept: the reason instead.
    EXPECT_FALSE(Shown(screen.newRecordPoints));
    EXPECT_FALSE(Shown(screen.newRecordStreak));
    EXPECT_FALSE(Shown(screen.newRecordPercentage));
    ASSERT_TRUE(screen.recordNotStored);
    EXPECT_TRUE(screen.recordNotStored->gameObject().activeSelf());
    EXPECT_EQ(screen.recordNotStored->text, "the disk is full: this record was not stored");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "the disk is full: this record was not stored (Test kept, medium)"));
    EXPECT_FALSE(log.Contains("transaction"));
    EXPECT_FALSE(log.Contains("locked"));
    EXPECT_EQ(song->GetNoteCatch(D::MEDIUM), chart.noteCount);  // kept in memory: the menu shows it

    // Room again: within a second of frames the record is in the store and the labels
    // the run earned show after all.
    disk.Free();
    RunRig::Step(61);
    EXPECT_EQ(engine::Prefs::LastWrite(), engine::PrefsWrite::Stored);
    EXPECT_FALSE(screen.recordNotStored->gameObject().activeSelf());
    EXPECT_TRUE(Shown(screen.newRecordPoints));
    EXPECT_TRUE(Shown(screen.newRecordStreak));
    EXPECT_TRUE(Shown(screen.newRecordPercentage));
    const std::string kept = song->RecordsText();
    engine::Prefs::Close();
    ASSERT_TRUE(engine::Prefs::Open(store.string()));
    EXPECT_EQ(engine::Prefs::GetString(song->PrefsKey()), kept);
    engine::Prefs::OpenInMemory();

    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    EXPECT_EQ(GameOverScreen::NotStoredText(engine::PrefsWrite::DiskFull),
              "o disco está cheio: este recorde não foi guardado");
    EXPECT_EQ(GameOverScreen::NotStoredText(engine::PrefsWrite::Waiting), "");
}

}  // namespace
