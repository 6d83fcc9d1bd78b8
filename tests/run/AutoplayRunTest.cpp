// Whole runs: the autoplay on a test chart (at speed 1 and through the endless
// repeats) with the sync measure, a chart that fails to load, and the headless host as
// a user runs it (its JSON line, an unknown song, scripted input).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "RunTestKit.h"
#include "engine/ui/Selectable.h"
#include "game/track/SpawnNotes.h"

using runtest::RunRig;

namespace {

class AutoplayRunTest : public ::testing::Test {
protected:
    RunRig rig{"autoplay"};
};

TEST_F(AutoplayRunTest, CatchesEveryNoteOfATestChartInTimeAndFinishes) {
    const runtest::TestChart chart = runtest::MakeChart(320);
    ASSERT_GE(chart.noteCount, 300);
    ASSERT_GE(chart.groupCount, 30);
    ASSERT_GE(chart.obstacles.size(), 60u);
    auto song = rig.AddSong("full", chart);
    rig.Start();
    Autoplay::enabled = NoteSyncMeter::enabled = true;
    GameController& gc = rig.Load(song);
    const RunRig::RunEnd end = RunRig::PlayToEnd(gc);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(gc.notesCatch, chart.noteCount);
    EXPECT_EQ(gc.highestStreak, chart.noteCount);
    EXPECT_EQ(gc.curretnLifes, 3);
    const auto& meter = *gc.scene().FindObjectOfType<NoteSyncMeter>();
    EXPECT_EQ(meter.measured, chart.noteCount);
    EXPECT_LT(meter.maxAbsErrorMs, 1.5);
    EXPECT_EQ(meter.absErrorsMs.size(), static_cast<size_t>(chart.noteCount));
    EXPECT_LE(meter.AbsErrorPercentileMs(0.99), meter.maxAbsErrorMs);
    EXPECT_GT(gc.scene().FindObjectOfType<Autoplay>()->pressesUp, 10);
}

TEST(NoteSyncMeterTest, PercentilesAreTheNearestRankOfTheSortedErrors) {
    NoteSyncMeter meter;
    EXPECT_EQ(meter.AbsErrorPercentileMs(0.99), 0) << "no note measured";
    for (int i = 100; i >= 1; --i) meter.absErrorsMs.push_back(i);  // in no order of size
    const std::pair<double, double> cases[] = {{0.99, 99}, {0.5, 50}, {1.0, 100}, {0.001, 1}, {0.0, 1}, {2.0, 100}};
    for (auto [q, expected] : cases) EXPECT_EQ(meter.AbsErrorPercentileMs(q), expected) << "q " << q;
}

TEST_F(AutoplayRunTest, EndlessRepeatsStayWithinAFrameOfTheMusic) {
    const runtest::TestChart chart = runtest::MakeChart(60, false, 99);
    auto song = rig.AddSong("endless", chart);
    rig.Start();
    Autoplay::enabled = NoteSyncMeter::enabled = true;
    GameController* gc = &rig.Load(song);
    for (int repeat = 0; repeat <= 10; ++repeat) {
        const RunRig::RunEnd end = RunRig::PlayToEnd(*gc);
        ASSERT_TRUE(end.finished) << "repeat " << repeat;
        EXPECT_EQ(GameVariables::songSpeed, 1.0f + static_cast<float>(repeat) / 10.0f);
        EXPECT_EQ(gc->notesCatch, chart.noteCount) << "repeat " << repeat;
        EXPECT_EQ(gc->curretnLifes, 3) << "repeat " << repeat;
        const auto& meter = *gc->scene().FindObjectOfType<NoteSyncMeter>();
        EXPECT_EQ(meter.measured, chart.noteCount) << "repeat " << repeat;
        EXPECT_LE(meter.maxAbsErrorMs, 1000.0 / 60.0) << "repeat " << repeat;
        if (repeat == 10) break;
        GameController* previous = gc;
        gc->continueBtn->Invoke();  // as a player would, on the finish screen
        gc = RunRig::NextRun(previous);
        ASSERT_TRUE(gc) << "repeat " << repeat;
        EXPECT_EQ(gc->streak, chart.noteCount * (repeat + 1));
    }
}

// Each of these left the run waiting for ever: nothing placed, or the ball never at the
// starting point, or the clock never moving; the window showed only a log line. Now the
// first frame names what is wrong, stops the run and shows the panel, and its Back
// button leaves (the game ends while there is no main menu to go back to).
TEST_F(AutoplayRunTest, ARunThatCouldNeverEndSaysWhyOnItsFirstFrame) {
    struct Case {
        const char* id;
        std::function<void(SongInfo&)> spoil;
        std::string reason;
    };
    const std::filesystem::path midi = rig.root / "midi";
    const Case cases[] = {
        {"gone", [&](SongInfo&) { std::filesystem::remove(midi / "gone.mid"); },
         "the notes chart cannot be read: " + (midi / "gone.mid").string() + ": byte 0: cannot open the file"},
        {"folder", [](SongInfo& s) { s.midiFileHard = ""; }, "/midi/: byte 0: is a folder, not a MIDI file"},
        {"silent", [](SongInfo& s) { s.musicRefEvent = "event:/music/none"; },
         "no audio bank defines the music event \"event:/music/none\""},
        {"backwards", [](SongInfo& s) { s.hardVelocity = -20; },
         "hardVelocity is -20; the ball's lead-in needs 1 to 100"},
        {"still", [](SongInfo& s) { s.hardVelocity = 0; }, "hardVelocity is 0;"},
        {"far", [](SongInfo& s) { s.hardVelocity = 1e30f; }, "hardVelocity is 1e+30;"},
        {"million",
         [](SongInfo& s) {
             s.isNotesOk = true;
             s.noteTimesHard.assign(1'000'000, 10.0f);
             s.notesLayersHard.assign(1'000'000, 2);
         },
         "the notes chart holds 1000000 items; a song of "},
        {"late",
         [](SongInfo& s) {
             s.isNotesOk = true;
             s.noteTimesHard = {10, 20, 5000};
             s.notesLayersHard = {1, 2, 3};
         },
         "the last item comes at 5000.000 s of the music clock, after the music ends at"},
    };
    std::vector<std::shared_ptr<SongInfo>> songs;
    for (const Case& c : cases) songs.push_back(rig.AddSong(c.id, runtest::MakeChart(12)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        rig.Start();
        cases[i].spoil(*songs[i]);
        GameController& gc = rig.Load(songs[i]);
        RunRig::Step(2);
        EXPECT_NE(GameController::cannotStart.find(cases[i].reason), std::string::npos) << GameController::cannotStart;
        EXPECT_EQ(gc.state, GameController::GAME_STATE::GAME_OVER);
        ASSERT_TRUE(gc.cannotStartPanel && gc.cannotStartPanel->activeSelf());
        EXPECT_EQ(gc.cannotStartText->text, GameController::cannotStart);
        RunRig::Step(600);
        EXPECT_EQ(gc.scene().FindObjectOfType<SpawnNotes>()->_qualNotaEsta, 0);
        EXPECT_FALSE(engine::App::quitRequested());
        gc.scene().Find("Back cannot start")->GetComponent<engine::Button>()->Invoke();
        // The game has its main menu: back there, through the loading screen.
        EXPECT_EQ(LoadingController::SceneToLoad, "MainMenu");
        EXPECT_FALSE(engine::App::quitRequested());
    }
}

TEST_F(AutoplayRunTest, ARunThatCannotStartGoesBackToTheMainMenuOnceThereIsOne) {
    auto song = rig.AddSong("menu", runtest::MakeChart(12));
    rig.Start();
    engine::SceneManager::Register("MainMenu", [](engine::Scene& s) { s.CreateObject("Menu stand-in"); });
    song->easyVelocity = -20;
    rig.Load(song, GameController::GAME_DIFFICULT::EASY);
    RunRig::Step(2);
    ASSERT_NE(GameController::cannotStart, "");
    engine::Input::Script().KeyPress(engine::Time::frameCount + 1, engine::Key::Escape);
    RunRig::Step(3);
    EXPECT_EQ(LoadingController::SceneToLoad, "MainMenu");  // through the loading screen, as every switch goes
    EXPECT_NE(engine::SceneManager::ActiveSceneName(), "gameScene");
    EXPECT_EQ(GameController::cannotStart, "");
    EXPECT_FALSE(engine::App::quitRequested());
}

TEST_F(AutoplayRunTest, AChartThatCanEndStartsAsBefore) {
    auto song = rig.AddSong("fine", runtest::MakeChart(12));
    song->hardVelocity = 1;  // the slowest lead-in allowed still reaches the start
    rig.Start();
    Autoplay::enabled = true;
    GameController& gc = rig.Load(song);
    EXPECT_TRUE(RunRig::PlayToEnd(gc).finished);
    EXPECT_EQ(GameController::cannotStart, "");
}

// ---- the executable ----------------------------------------------------------------------

#ifdef VELMORA_EXE
struct Ran {
    int status = -1;
    std::string out;
};

Ran Velmora(const std::string& args) {
    Ran r;
    std::string cmd = std::string(VELMORA_EXE) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The raw value of a field in one flat JSON line: a quoted text with its quotes, or
// what stands up to the next comma or the closing brace.
std::string Field(const std::string& json, const std::string& name) {
    std::string key = "\"" + name + "\":";
    size_t at = json.find(key);
    if (at == std::string::npos) return "";
    size_t begin = at + key.size();
    size_t end = json[begin] == '"' ? json.find('"', begin + 1) + 1 : json.find_first_of(",}", begin);
    return json.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Every line of the output that is a run's JSON line.
std::vector<std::string> JsonLines(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < out.size();) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(pos, end - pos);
        if (line.starts_with("{\"song\"") && line.ends_with("}")) lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

class HostTest : public ::testing::Test {
protected:
    RunRig rig{"host"};
    std::string Common() {
        return "--headless --assets " + rig.root.string() + " --data-dir " + (rig.root / "data").string();
    }
};

TEST_F(HostTest, AnAutoplayRunPrintsOneJsonLineWithTheRunsEnd) {
    const runtest::TestChart chart = runtest::MakeChart(40);
    rig.AddSong("json", chart);
    Ran r = Velmora(Common() + " --song json --difficulty medium --autoplay --endless 1");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    for (const char* f : {"song", "difficulty", "notes_total", "notes_caught", "highest_streak", "points", "lives_left",
                          "finished", "failed", "endless_repeat", "song_speed", "sync_error_ms_mean",
                          "sync_error_ms_p99", "sync_error_ms_max", "frames", "sim_seconds", "wall_ms"})
        EXPECT_NE(Field(lines[0], f), "") << f;
    EXPECT_EQ(Field(lines[0], "song"), "\"Test json\"");
    EXPECT_EQ(Field(lines[0], "difficulty"), "\"medium\"");
    EXPECT_EQ(Field(lines[0], "notes_caught"), std::to_string(chart.noteCount));
    EXPECT_EQ(Field(lines[0], "finished"), "true");
    EXPECT_EQ(Field(lines[0], "lives_left"), "3");
    EXPECT_EQ(Field(lines[1], "endless_repeat"), "1");
    EXPECT_EQ(Field(lines[1], "song_speed"), "1.1");
    EXPECT_LT(std::stod(Field(lines[1], "sync_error_ms_max")), 16.7);
}

TEST_F(HostTest, RecordsShowWhatAFinishedRunStoredAndNameADamagedRecord) {
    rig.AddSong("kept", runtest::MakeChart(30));
    rig.AddSong("damaged", runtest::MakeChart(10));
    const std::string records =
        " records --assets " + rig.root.string() + " --data-dir " + (rig.root / "data").string();
    Ran none = Velmora(records);
    ASSERT_EQ(none.status, 0) << none.out;
    EXPECT_NE(none.out.find("no store at"), std::string::npos) << none.out;
    EXPECT_FALSE(std::filesystem::exists(rig.root / "data" / "prefs.sqlite"));  // looking stores nothing

    Ran run = Velmora(Common() + " --song kept --difficulty medium --autoplay");
    ASSERT_EQ(run.status, 0) << run.out;
    engine::Prefs::Open((rig.root / "data" / "prefs.sqlite").string());
    engine::Prefs::SetString("songTest damaged", "7:x:");
    engine::Prefs::Close();
    Ran r = Velmora(records);
    ASSERT_EQ(r.status, 0) << r.out;
    const size_t kept = r.out.find("{\"id\": \"kept\"");
    ASSERT_NE(kept, std::string::npos) << r.out;
    const std::string line = r.out.substr(kept, r.out.find('\n', kept) - kept);
    const std::string points = Field(JsonLines(run.out).at(0), "points");
    EXPECT_NE(line.find("\"medium\": {\"notes_total\": 30, \"notes_caught\": 30, \"best_streak\": 30, "
                        "\"best_points\": " +
                        points + "}"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"easy\": {\"notes_total\": 30, \"notes_caught\": 0,"), std::string::npos) << line;
    EXPECT_NE(r.out.find("[warning] stored records under \"songTest damaged\""), std::string::npos) << r.out;
}

TEST_F(HostTest, FromTheMenuThroughARunToItsFinishAndBackStoresTheRecords) {
    rig.AddSong("walk", runtest::MakeChart(20));
    // The same run on its own says on which frame of it the song finishes.
    Ran alone =
        Velmora(Common() + " --song walk --difficulty easy --autoplay --data-dir " + (rig.root / "alone").string());
    ASSERT_EQ(JsonLines(alone.out).size(), 1u) << alone.out;
    const int runFrames = std::stoi(Field(JsonLines(alone.out)[0], "frames"));

    // Enter on the first card opens its details with the focus on Play; Enter again
    // plays. The run starts after the loading screen's 19 frames; once its results
    // have counted up, a tap on the finish screen's Menu button (at 1280x720) goes
    // back, and Enter puts the menu's finish notice away.
    const int finish = 10 + 19 + runFrames;
    const auto script = rig.root / "walk.txt";
    std::ofstream(script) << "5 key enter\n10 key enter\n"
                          << finish + 120 << " tap 806 180\n"
                          << finish + 200 << " key enter\n";
    Ran r = Velmora(Common() + " --scene MainMenu --autoplay --input " + script.string());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = JsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(Field(lines[0], "song"), "\"Test walk\"");
    EXPECT_EQ(Field(lines[0], "finished"), "true");
    EXPECT_EQ(Field(lines[0], "notes_caught"), "20");

    engine::Prefs::Open((rig.root / "data" / "prefs.sqlite").string());
    EXPECT_EQ(engine::Prefs::GetString("songTest walk"), "20:0:0:20:0:0:" + Field(lines[0], "points") + ":0:0:");
    EXPECT_FALSE(engine::Prefs::HasKey("GameOverMiniPanel"));  // shown in the menu, once
    engine::Prefs::Close();
}

// A run started with --song stored the song's records without reading them first, so
// an easy record read zero once a medium run had finished; and of two games finishing
// the same song at once, only the one that stored last kept its record.
TEST_F(HostTest, RunsFromTheCommandLineInTurnOrAtOnceKeepEveryDifficultysRecord) {
    rig.AddSong("both", runtest::MakeChart(20));
    const auto stored = [&](const std::filesystem::path& data) {
        engine::Prefs::Open((data / "prefs.sqlite").string());
        std::string text = engine::Prefs::GetString("songTest both");
        engine::Prefs::Close();
        return text;
    };
    const std::string inTurn = " --song both --autoplay --data-dir " + (rig.root / "turn").string();
    for (const char* d : {"easy", "medium"}) {
        Ran r = Velmora(Common() + inTurn + " --difficulty " + d);
        ASSERT_EQ(r.status, 0) << r.out;
    }
    EXPECT_EQ(stored(rig.root / "turn").substr(0, 14), "20:20:0:20:20:");

    for (int round = 0; round < 3; ++round) {
        const std::filesystem::path data = rig.root / ("together-" + std::to_string(round));
        std::string both;
        for (const char* d : {"easy", "hard"})
            both += std::string(VELMORA_EXE) + " " + Common() + " --song both --autoplay --data-dir " + data.string() +
                    " --difficulty " + d + " >/dev/null 2>&1 & ";
        ASSERT_EQ(std::system((both + "wait").c_str()), 0);
        const std::string text = stored(data);
        EXPECT_EQ(text.substr(0, 16), "20:0:20:20:0:20:") << "round " << round << ": " << text;
    }
}

TEST_F(HostTest, AnUnknownSongExitsWithTwoAndNamesTheKnownOnes) {
    rig.AddSong("known", runtest::MakeChart(10));
    Ran r = Velmora(Common() + " --song nosuch");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("nosuch"), std::string::npos);
    EXPECT_NE(r.out.find("known"), std::string::npos);
}

// These ran headless until the song's length plus 30 s had passed and reported an
// unfinished run with status 0.
TEST_F(HostTest, ARunThatCannotStartEndsAtOnceWithStatusOne) {
    rig.AddSong("gone", runtest::MakeChart(12));
    std::filesystem::remove(rig.root / "midi" / "gone.mid");
    Ran gone = Velmora(Common() + " --song gone --autoplay");
    EXPECT_EQ(gone.status, 1) << gone.out;
    EXPECT_NE(gone.out.find("velmora: the run cannot start: the notes chart cannot be read: " +
                            (rig.root / "midi" / "gone.mid").string()),
              std::string::npos)
        << gone.out;
    EXPECT_TRUE(JsonLines(gone.out).empty());

    // An empty chart name in the definition names the folder it points at.
    rig.AddSong("blank", runtest::MakeChart(12));
    const auto file = rig.root / "songs" / "blank.song";
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text.replace(text.find("midiFileEasy = blank.mid"), 24, "midiFileEasy =");
    std::ofstream(file) << text;
    Ran blank = Velmora(Common() + " --song blank --difficulty easy");
    EXPECT_EQ(blank.status, 1) << blank.out;
    EXPECT_NE(blank.out.find("/midi/: byte 0: is a folder, not a MIDI file"), std::string::npos) << blank.out;
}

TEST_F(HostTest, ScriptedInputPlaysInsteadOfTheAutoplay) {
    // Every note in lane 3; the ball starts in lane 2 and one press takes it there.
    runtest::TestChart chart;
    for (int i = 0; i < 12; ++i) chart.notes.push_back({1.0 + 0.5 * i, runtest::PitchOfLayer(3)});
    chart.noteCount = 12;
    chart.lastNoteSeconds = 6.5;
    rig.AddSong("script", chart);
    const auto good = rig.root / "good.txt";
    std::ofstream(good) << "# one lane up, early\n30 button LayerUp\n";
    Ran played = Velmora(Common() + " --song script --input " + good.string());
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_EQ(Field(played.out, "notes_caught"), "12");
    Ran idle = Velmora(Common() + " --song script");
    EXPECT_EQ(Field(idle.out, "notes_caught"), "0");

    const auto bad = rig.root / "bad.txt";
    std::ofstream(bad) << "10 key Up\n20 jump\n";
    Ran broken = Velmora(Common() + " --song script --input " + bad.string());
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.out.find("bad.txt:2"), std::string::npos) << broken.out;
}
#endif

}  // namespace
