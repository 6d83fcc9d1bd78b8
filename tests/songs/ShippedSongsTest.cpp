// The songs the game ships, read the way the game reads them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "PathReplay.h"
#include "composer/Composer.h"
#include "engine/core/Assets.h"
#include "engine/midi/MidiFile.h"
#include "engine/midi/MidiWriter.h"
#include "game/chart/SongRegistry.h"
#include "songcheck/SongChecks.h"

namespace {

namespace fs = std::filesystem;

fs::path AssetsDir() {
    // Without the variable the path is relative, so the tests then depend on the working
    // directory.
    const char* env = std::getenv("VELMORA_ASSETS");
    return env ? fs::path(env) : fs::path("assets");
}

std::string ReadFile(const fs::path& p) {
    // Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened
    // reads as an empty string, so a missing output shows up as a mismatch.
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads the song list afresh for every test. The asset root is set for the whole process, so it is
// set here again whatever an earlier test left in it.
class ShippedSongs : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Assets::SetRoot(AssetsDir());
        songs_ = SongRegistry::LoadFolder(AssetsDir() / "songs", &errors_);
    }
    SongRegistry::SongList songs_;
    std::vector<std::string> errors_;
};

TEST_F(ShippedSongs, EverySongPassesEveryCheck) {
    // The message is built only when the expectation fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    ASSERT_EQ(songs_.size(), 6u);
    int light = 0;
    for (const auto& song : songs_) {
        light += song->skyType == SongSkyList::LIGHT;
        // ADD_FAILURE does not stop the test, so one run lists the faults of all songs.
        for (const SongCheck& c : CheckSongDefinition(*song, AssetsDir()))
            ADD_FAILURE() << song->id << ": " << c.rule << ": " << c.what;
        for (const SongCheck& c : CheckTexture(*song, AssetsDir()))
            ADD_FAILURE() << song->id << ": " << c.rule << ": " << c.what;
        // The number d is cast to the difficulty and also indexes kDifficultyName, so the enum and
        // the table must keep the same order.
        for (int d = 0; d < 3; ++d)
            for (const SongCheck& c : CheckChart(song, static_cast<SongInfo::GAME_DIFFICULT>(d)))
                ADD_FAILURE() << song->id << " " << kDifficultyName[d] << " at " << c.chartTime << ": " << c.rule
                              << ": " << c.what;
    }
    EXPECT_EQ(light, 3);
}

// A player that plays itself can follow the planned path through every chart.
TEST_F(ShippedSongs, EveryChartHasAPathABallCanRun) {
    for (const auto& song : songs_) {
        for (int d = 0; d < 3; ++d) {
            const LoadedChart c = LoadChart(song, static_cast<SongInfo::GAME_DIFFICULT>(d));
            // The change time depends on the difficulty. Planner and replay must get the same
            // value, or the replay would run slides of another length than those planned.
            const double change = composer::Playfield::ChangeTimeFor(d);
            const composer::PlayPath path =
                composer::PlanPath(c.noteTimes, c.noteLayers, c.obstacleTimes, c.obstacleLayers, change);
            // A chart without a path ends the whole test, as there is nothing to replay; a failed
            // replay is only recorded and the next chart still runs.
            ASSERT_TRUE(path.check.ok) << song->id << " " << kDifficultyName[d] << ": " << path.check.reason;
            EXPECT_EQ(ReplayPath(path, c.noteTimes, c.noteLayers, c.obstacleTimes, c.obstacleLayers, change), "")
                << song->id << " " << kDifficultyName[d];
        }
    }
}

// Hard charts keep the ball moving: a good share of their notes change lane and no lane
// holds the ball for long.
TEST_F(ShippedSongs, HardChartsUseTheLanes) {
    for (const auto& song : songs_) {
        const LoadedChart c = LoadChart(song, SongInfo::GAME_DIFFICULT::HARD);
        const composer::LaneUse use = composer::MeasureLanes(c.noteTimes, c.noteLayers);
        EXPECT_GE(use.changeShare, 0.30) << song->id;
        EXPECT_LE(use.longestStretch, 4.0) << song->id << " from music time " << use.longestStretchTime;
    }
}

// A player who presses a little late is still in the lane a note draws the ball out of
// just after that note sounds: no spike stands there.
TEST_F(ShippedSongs, NoSpikeJustAfterANoteInTheLaneTheBallLeaves) {
    constexpr float kClear = 0.2f;
    for (const auto& song : songs_) {
        for (int d = 0; d < 3; ++d) {
            const LoadedChart c = LoadChart(song, static_cast<SongInfo::GAME_DIFFICULT>(d));
            // Starts at 1 because each step compares a note with the one before it.
            for (size_t k = 1; k < c.noteTimes.size(); ++k) {
                // The ball is still in the previous note's lane when note k sounds. With notes at
                // 10.0 on lane 1 and 10.5 on lane 2, a spike on lane 1 at 10.6 fails and one at
                // 10.8 passes. One at exactly 10.5 is not counted here.
                const int left = c.noteLayers[k - 1];
                if (left == c.noteLayers[k]) continue;
                // Scans all obstacles for each lane change, so it relies on no order among them.
                for (size_t o = 0; o < c.obstacleTimes.size(); ++o)
                    if (c.obstacleLayers[o] == left && c.obstacleTimes[o] > c.noteTimes[k] &&
                        c.obstacleTimes[o] - c.noteTimes[k] < kClear)
                        ADD_FAILURE() << song->id << " " << kDifficultyName[d] << ": a spike on layer " << left << " "
                                      << c.obstacleTimes[o] - c.noteTimes[k] << " s after the note at music time "
                                      << c.noteTimes[k];
            }
        }
    }
}

// The tune the player catches is the tune the melody stem plays: every hard note is one
// of its onsets, struck ahead by the lead's attack, and only a few onsets of dense runs
// are left out for lane changes.
TEST_F(ShippedSongs, MelodyTrackOnsetsAreTheHardChartNotes) {
    for (const auto& song : songs_) {
        engine::MidiFile arrangement;
        ASSERT_TRUE(arrangement.Load((AssetsDir() / "arrangements" / (song->id + ".mid")).string()))
            << arrangement.Error().Message();
        // A set counts notes struck together once, which keeps the size comparisons below fair,
        // and its order is what lower_bound needs.
        std::set<uint64_t> onsets;
        // rfind with position 0 matches only at the start of the name, so several melody tracks
        // can add their onsets.
        for (const engine::MidiNote& n : arrangement.Notes())
            if (arrangement.Tracks()[static_cast<size_t>(n.track)].name.rfind("melody", 0) == 0)
                onsets.insert(n.startMicros);
        const LoadedChart hard = LoadChart(song, SongInfo::GAME_DIFFICULT::HARD);
        // Ends up as the last program change found on the melody tracks, or stays -1 when there is
        // none.
        int lead = -1;
        for (size_t t = 0; t < arrangement.Tracks().size(); ++t)
            if (arrangement.Tracks()[t].name.rfind("melody", 0) == 0)
                for (const engine::MidiChannelEvent& e : arrangement.ChannelEvents(t))
                    if (e.kind == engine::MidiChannelEvent::Kind::ProgramChange) lead = e.data1;
        const double attack = composer::LeadAttack(lead);
        ASSERT_LE(hard.noteTimes.size(), onsets.size()) << song->id;
        // Integer division rounds the limit down: with 130 onsets, 12350 / 100 asks for at least
        // 123 hard notes.
        EXPECT_GE(hard.noteTimes.size(), onsets.size() * 95 / 100) << song->id;
        for (size_t i = 0; i < hard.noteTimes.size(); ++i) {
            // The loader keeps whole milliseconds, in single precision.
            const auto micros = static_cast<uint64_t>(std::llround((hard.noteTimes[i] - attack) * 1e6));
            // Looks for an onset within 1.5 ms either side. For a note at 12.345 s and an attack
            // of 0.02 s the target is 12,325,000, so an onset from 12,323,500 to 12,326,500
            // matches. lower_bound gives the first onset at or above the low end, so only that one
            // needs testing against the high end. The guard stops the unsigned subtraction from
            // wrapping near zero.
            auto it = onsets.lower_bound(micros > 1500 ? micros - 1500 : 0);
            EXPECT_TRUE(it != onsets.end() && *it <= micros + 1500)
                << song->id << " note " << i << " at " << hard.noteTimes[i];
        }
    }
}

// Nobody edited an output by hand, and the composer was run after the last source change.
TEST_F(ShippedSongs, ShippedFilesAreWhatTheSourcesMake) {
    int sources = 0;
    for (const auto& entry : fs::directory_iterator(AssetsDir() / "songs" / "src")) {
        if (entry.path().extension() != ".tune") continue;
        ++sources;
        // Composes again from the source and compares byte for byte, so Compose and the writers
        // below must give the same output for the same input on every run.
        const composer::Composition c = composer::Compose(composer::LoadSongSource(entry.path().string()));
        const std::string& id = c.source.id;
        // Turns byte vectors into strings so they compare directly with what ReadFile returns.
        auto bytes = [](const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); };
        EXPECT_EQ(ReadFile(AssetsDir() / "arrangements" / (id + ".mid")), bytes(c.arrangement.Bytes())) << id;
        for (int d = 0; d < 3; ++d) {
            const std::string base = id + "_" + composer::kDifficultyFileNames[d];
            // The last argument of ChartMidi picks the chart: false for the notes, true for the
            // obstacles.
            EXPECT_EQ(ReadFile(AssetsDir() / "midi" / (base + ".mid")), bytes(composer::ChartMidi(c, d, false).Bytes()))
                << base;
            EXPECT_EQ(ReadFile(AssetsDir() / "midi" / (base + "_obstacles.mid")),
                      bytes(composer::ChartMidi(c, d, true).Bytes()))
                << base;
        }
        EXPECT_EQ(ReadFile(AssetsDir() / "songs" / (id + ".song")), composer::SongDefinitionText(c)) << id;
        EXPECT_EQ(ReadFile(AssetsDir() / "audio" / "music" / (id + ".bank")), composer::BankText(c)) << id;
        EXPECT_EQ(ReadFile(AssetsDir() / "songs" / "images" / (id + ".png")), bytes(composer::CardPng(c.source))) << id;
    }
    // Without this count, a folder holding no .tune files would pass with nothing compared.
    EXPECT_EQ(sources, 6);
}

// A broken song: every fault is named with its rule and, where it has one, its time.
TEST(SongChecks, NameTheRuleAndTheTimeOfEachFault) {
    // The process id keeps runs going on at the same time out of each other's folder; the removal
    // below clears what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("velmora-songcheck-test-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "songs");
    fs::create_directories(dir / "midi");
    // Writes one chart file from pairs of seconds and pitch. At 120 beats a minute and 480 ticks a
    // quarter a second is 960 ticks, so 30.5 s becomes tick 29280. The closing pitch 74 sets where
    // the chart ends and is not counted as a note.
    auto chart = [&](const char* name, std::vector<std::pair<double, int>> notes, double end) {
        engine::MidiWriter w;
        w.Tempo(0, 120.0);
        const int t = w.AddTrack("notes");
        for (auto [at, pitch] : notes) w.Note(t, static_cast<uint32_t>(at * 960), 0, pitch, 100, 60);
        w.Note(t, static_cast<uint32_t>(end * 960), 0, 74, 100, 60);
        std::string error;
        ASSERT_TRUE(w.Save((dir / "midi" / name).string(), &error)) << error;
    };
    // Layer 1 at 10 s, layer 3 a fifth of a second later: no ball gets there.
    chart("bad_easy.mid", {{10.0, 73}, {10.2, 71}, {20.0, 72}, {30.0, 72}, {30.5, 76}}, 100.0);
    chart("bad_easy_obstacles.mid", {{20.0, 72}}, 95.0);  // ends early: correction below 1
    // The temporary stream is flushed and closed at the end of this statement, so the definition
    // is complete on disk before LoadFolder reads it.
    std::ofstream(dir / "songs" / "bad.song")
        << "songName = Bad\nartistName = Nobody\ntotalNotesEasy = 5\n"
           "totalNotesMediun = 4\ntotalNotesHard = 4\nsongDuration = 106\neasyVelocity = 20\n"
           "mediumVelocity = 22.5\nhardVelocity = 25\n"
           "skyType = DARK\nimage = images/bad.png\nmusicRefEvent = event:/music/bad\n"
           "midiFileEasy = bad_easy.mid\nmidiFileEasyObstacules = bad_easy_obstacles.mid\n"
           "midiFileMedium = missing.mid\nmidiFileMediumObstacules = missing.mid\n"
           "midiFileHard = missing.mid\nmidiFileHardObstacules = missing.mid\n"
           "idAchievementEasy = a\nidAchievementMedium = b\nidAchievementHard = c\n"
           "idSaveGame = 1\nisNotesOk = false\n";
    // Kept so that the root can be put back at the end; until then chart files are looked up in
    // the temporary folder.
    const fs::path root = engine::Assets::Root();
    engine::Assets::SetRoot(dir);
    std::vector<std::string> errors;
    const auto songs = SongRegistry::LoadFolder(dir / "songs", &errors);
    ASSERT_EQ(songs.size(), 1u) << (errors.empty() ? "" : errors.front());

    const std::vector<SongCheck> easy = CheckChart(songs[0], SongInfo::GAME_DIFFICULT::EASY);
    // Returns the first entry for a rule, or nullptr. The pointer leads into the list passed in,
    // so that list must be a named variable that outlives it, never a temporary.
    auto find = [&](const std::vector<SongCheck>& list, const std::string& rule) -> const SongCheck* {
        for (const SongCheck& c : list)
            if (rule == c.rule) return &c;
        return nullptr;
    };
    const SongCheck* totals = find(easy, "totals");
    ASSERT_NE(totals, nullptr);
    EXPECT_NE(totals->what.find("holds 4 notes, the definition says 5"), std::string::npos) << totals->what;
    const SongCheck* correction = find(easy, "correction");
    ASSERT_NE(correction, nullptr);
    // Music time runs 6 s ahead of chart time. The obstacles end at 95 + 6 = 101 s of a
    // songDuration of 106, and 101 / 106 = 0.952830; the notes end at 100 + 6 = 106, a factor of
    // 1.
    EXPECT_NE(
        correction->what.find(
            "obstacles chart's correction factor is 0.952830: it ends at chart time 95.000 s, the song at 100.000 s"),
        std::string::npos)
        << correction->what;
    // The fault is placed at the song's end, not at 95 s where the obstacles stop.
    EXPECT_DOUBLE_EQ(correction->chartTime, 100.0);
    const SongCheck* play = find(easy, "playable");
    ASSERT_NE(play, nullptr);
    EXPECT_NE(play->what.find("reaches the note on layer 3 at chart time 10.200"), std::string::npos) << play->what;
    EXPECT_NEAR(play->chartTime, 10.2, 0.05);
    const SongCheck* density = find(easy, "density");
    ASSERT_NE(density, nullptr);
    // Four notes in 100 s average 0.04 a second.
    EXPECT_NE(density->what.find("on average"), std::string::npos);

    // Charts that do not load say nothing more than that.
    const std::vector<SongCheck> medium = CheckChart(songs[0], SongInfo::GAME_DIFFICULT::MEDIUM);
    // An empty list would let the loop below pass without checking a thing.
    ASSERT_FALSE(medium.empty());
    for (const SongCheck& c : medium) {
        EXPECT_STREQ(c.rule, "files");
        EXPECT_NE(c.what.find("missing.mid"), std::string::npos) << c.what;
    }

    const std::vector<SongCheck> definition = CheckSongDefinition(*songs[0], dir);
    EXPECT_EQ(find(definition, "duration"), nullptr);  // 100 s of chart is fine
    // The definition may have several faults, so this looks for the picture among all of them
    // rather than at a fixed place.
    bool picture = false;
    for (const SongCheck& c : definition)
        picture = picture || c.what.find("no picture at songs/images/bad.png") != std::string::npos;
    EXPECT_TRUE(picture);
    engine::Assets::SetRoot(root);
    fs::remove_all(dir);
}

}  // namespace

// What a run could never finish passed validate as "every check passed": a speed that
// never brings the ball to the start, a music event no bank defines, an empty or broken
// bank, a chart of a million notes.
TEST(SongChecks, RefuseWhatARunCouldNeverFinish) {
    // Filled in memory with just a few fields, so the checks may report other faults too; the
    // assertions therefore look for one rule and one piece of text.
    SongInfo song;
    song.songName = "Bad";
    song.songDuration = 120;
    song.musicRefEvent = "event:/music/bad";
    // Joins the texts of all entries for one rule, and is empty when there are none. It returns
    // its own string, so unlike a pointer into the list it can be used on a temporary result.
    auto rules = [](const std::vector<SongCheck>& list, const std::string& rule) {
        std::string text;
        for (const SongCheck& c : list)
            if (rule == c.rule) text += c.what + "\n";
        return text;
    };
    // Each speed is paired with the complaint it must raise; an empty text marks the one that must
    // pass. That last case searches for any "Velocity", so the untouched medium and hard speeds
    // must be acceptable as well.
    const std::pair<float, const char*> speeds[] = {
        {-20, "easyVelocity is -20;"}, {0, "easyVelocity is 0;"}, {1e30f, "easyVelocity is 1e+30;"}, {20, ""}};
    for (auto [v, what] : speeds) {
        song.easyVelocity = v;
        const std::string found = rules(CheckSongDefinition(song, fs::temp_directory_path()), "definition");
        if (*what)
            EXPECT_NE(found.find(what), std::string::npos) << found;
        else
            EXPECT_EQ(found.find("Velocity"), std::string::npos) << found;
    }

    const fs::path dir = fs::temp_directory_path() / ("velmora-songcheck-banks-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // CheckBanks fills this set and CheckMusic reads it, so the bank check has to come first each
    // time the files change.
    engine::BankSet banks;
    // Creates an empty file and closes it at once, so it is there when the folder is read.
    std::ofstream(dir / "empty.bank").close();
    EXPECT_NE(rules(CheckBanks(dir, banks), "audio").find("defines an event"), std::string::npos);
    EXPECT_NE(
        rules(CheckMusic(song, banks), "audio").find("no audio bank defines the music event \"event:/music/bad\""),
        std::string::npos);
    // The first event is sound but short and the second has a negative length. The broken one is
    // reported, yet the first must stay defined: the next check measures it at 101 s against a
    // song of 120 s.
    std::ofstream(dir / "bad.bank") << "[event:/music/bad]\nlength = 100\nstem base = notes\nnote base = 0 0.1 60 1 "
                                       "0\n\n[event:/music/worse]\nlength = -3\n";
    EXPECT_NE(rules(CheckBanks(dir, banks), "audio").find("field 'length'"), std::string::npos);
    EXPECT_NE(rules(CheckMusic(song, banks), "audio")
                  .find("the music event lasts 101.000 s (length and tail), the song 120.000 s"),
              std::string::npos);
    fs::remove_all(dir);

    // CheckChart takes a shared pointer, so the song is copied into one. The copy carries
    // easyVelocity 20, the last speed tried above.
    auto many = std::make_shared<SongInfo>(song);
    // The chart is supplied as filled vectors with this flag set, so no MIDI file is needed for
    // it.
    many->isNotesOk = true;
    many->totalNotesEasy = 1'000'000;
    many->noteTimesEasy.assign(1'000'000, 10.0f);
    many->notesLayersEasy.assign(1'000'000, 2);
    const std::vector<SongCheck> checks = CheckChart(many, SongInfo::GAME_DIFFICULT::EASY);
    // The limit of 2400 for 120 s comes to 20 items a second.
    EXPECT_NE(rules(checks, "run").find("holds 1000000 items; a song of 120.000 s can place 2400 at most"),
              std::string::npos);
    // No entry for "playable" may appear: a chart over the limit is refused by count and gets no
    // verdict on its path.
    EXPECT_EQ(rules(checks, "playable"), "");
}
