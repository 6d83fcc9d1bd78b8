#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "MidiBytes.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/midi/MidiWriter.h"
#include "game/core/GameController.h"
#include "game/track/SpawnNotes.h"

namespace fs = std::filesystem;
using D = GameController::GAME_DIFFICULT;
using engine::LogLevel;

namespace {

// Pitches of the chart vocabulary.
constexpr int CSharp4 = 61, C5 = 72, B3 = 59, E4 = 64, CSharp6 = 85, D4 = 62, FSharp4 = 66, C4 = 60;

struct ChartNote {
    double seconds;
    int pitch;
};

// At 60 beats per minute and 480 ticks per quarter a second is 480 ticks.
midibytes::Bytes Chart(std::initializer_list<ChartNote> notes) {
    midibytes::Track t;
    t.Tempo(0, 1'000'000);
    std::uint32_t now = 0;
    for (const ChartNote& n : notes) {
        auto tick = static_cast<std::uint32_t>(n.seconds * 480 + 0.5);
        t.NoteOn(tick - now, 0, n.pitch, 100).NoteOff(0, 0, n.pitch);
        now = tick;
    }
    t.End();
    return midibytes::File(0, 480, {t});
}

class ChartLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldRoot = engine::Assets::Root();
        root = fs::temp_directory_path() /
               ("velmora_chart_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "midi");
        engine::Assets::SetRoot(root);

        song = std::make_shared<SongInfo>();
        song->songName = "Chart Song";
        song->songDuration = 120.0f;
        song->midiFileEasy = "easy.mid";
        song->midiFileEasyObstacules = "easy_obstacles.mid";
        song->midiFileMedium = "medium.mid";
        song->midiFileMediumObstacules = "medium_obstacles.mid";
        song->midiFileHard = "hard.mid";
        song->midiFileHardObstacules = "hard_obstacles.mid";
    }
    void TearDown() override {
        engine::Assets::SetRoot(oldRoot);
        fs::remove_all(root);
    }

    void Write(const std::string& name, const midibytes::Bytes& bytes) {
        std::ofstream out(root / "midi" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path oldRoot;
    fs::path root;
    std::shared_ptr<SongInfo> song;
    SpawnNotes spawner;
};

std::vector<float> Values(const ChartList<float>& list) { return list.values(); }
std::vector<int> Values(const ChartList<int>& list) { return list.values(); }

}  // namespace

TEST_F(ChartLoadTest, PitchClassesGiveLayersAndEClosesAGroup) {
    Write("easy.mid", Chart({{1, CSharp4}, {2, C5}, {3, B3}, {4, E4}, {5, CSharp6}}));
    song->totalNotesEasy = 4;
    engine::LogCapture log;
    spawner.CarregarNotas(song, D::EASY);

    EXPECT_EQ(Values(spawner.allNotesLayers), (std::vector<int>{1, 2, 3, 1}));
    EXPECT_EQ(Values(spawner.group), (std::vector<int>{3}));
    EXPECT_EQ(spawner.notesMidiFile, "easy.mid");
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Info);
    EXPECT_EQ(log.Lines()[0].text, "(SpawnNotes.CarregarNotas) isNotesOk = false;");
}

TEST_F(ChartLoadTest, MarkersEndTimesAndTheCorrectionFactor) {
    struct Case {
        const char* name;
        midibytes::Bytes chart;
        std::vector<int> layers;
        std::vector<int> group;
        float end;  // GetLastTime
    };
    const Case cases[] = {
        {"E before any note", Chart({{1, E4}, {2, C5}}), {2}, {0}, 2 + 6.0f},
        {"two E in a row", Chart({{1, C4}, {2, E4}, {3, E4}, {4, B3}}), {2, 3}, {1, 1}, 4 + 6.0f},
        {"D and F# set the end only", Chart({{10, C4}, {30, FSharp4}, {50, D4}}), {2}, {}, 50 + 6.0f},
        {"an E never sets the end", Chart({{10, C4}, {90, E4}}), {2}, {1}, 10 + 6.0f},
        {"only E", Chart({{1, E4}, {2, E4}}), {}, {0, 0}, 6.0f},
        {"empty chart", Chart({}), {}, {}, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("easy.mid", c.chart);
        SpawnNotes s;
        s.CarregarNotas(song, D::EASY);
        EXPECT_EQ(Values(s.allNotesLayers), c.layers);
        EXPECT_EQ(Values(s.group), c.group);
        EXPECT_EQ(s.allNotesTime.size(), c.layers.size());
        EXPECT_EQ(s.correction, c.end / 120.0f);
    }
}

TEST_F(ChartLoadTest, TimesAreShiftedByTheOffsetAndScaledToTheSong) {
    // The last counted note starts at 1:50.000 of a 120 s song.
    Write("medium.mid", Chart({{0, C4}, {60, B3}, {110, CSharp4}}));
    song->totalNotesMediun = 3;
    spawner.CarregarNotas(song, D::MEDIUM);

    const float correction = 116.0f / 120.0f;
    EXPECT_EQ(spawner.correction, correction);
    ASSERT_EQ(spawner.allNotesTime.size(), 3u);
    EXPECT_EQ(spawner.allNotesTime[0], 6.0f);
    EXPECT_EQ(spawner.allNotesTime[1], 6.0f + 60.0f * correction);
    EXPECT_NEAR(spawner.allNotesTime[1], 64.0f, 1e-4);
    EXPECT_NEAR(spawner.allNotesTime[2], 112.3333f, 1e-3);
}

TEST_F(ChartLoadTest, TimeTextToSeconds) {
    EXPECT_EQ(SpawnNotes::GetTimeInFloat("1:2:3:4"), (3.0f + 2.0f * 60.0f) + 4.0f / 1000.0f);  // the hour dropped
    EXPECT_NEAR(SpawnNotes::GetTimeInFloat("1:2:3:4"), 123.004f, 1e-4);
    EXPECT_EQ(SpawnNotes::GetTimeInFloat("0:1:50:0"), 110.0f);
    EXPECT_EQ(SpawnNotes::GetTimeInFloat("0:0:0:999"), 0.999f);

    // The loader's direct conversion gives what the text form reads back, exactly,
    // within the hour.
    midibytes::Track ms;
    ms.Tempo(0, 1'000'000);  // 1000 ticks per quarter at 60 bpm: a tick is a millisecond
    for (std::uint32_t delta : {0u, 1u, 998u, 59'999u, 61'001u, 599'999u, 3'723'004u}) ms.Note(delta, C4, 0);
    ms.End();
    engine::MidiFile timed;
    ASSERT_TRUE(timed.Parse(midibytes::File(0, 1000, {ms})));
    for (const engine::MidiNote& n : timed.Notes())
        if (n.startMicros < 3'600'000'000u) {
            EXPECT_EQ(SpawnNotes::NoteTime(n), SpawnNotes::GetTimeInFloat(n.StartMetric().ToString())) << n.startMicros;
        }
    // The last starts 4,445,002 ms in, at 1:14:05.002: the text form drops the hour, the
    // loader keeps it, so a chart longer than an hour stays in order.
    EXPECT_EQ(timed.Notes().back().StartMetric().ToString(), "1:14:5:2");
    EXPECT_NEAR(SpawnNotes::GetTimeInFloat("1:14:5:2"), 845.002f, 1e-4);
    EXPECT_NEAR(SpawnNotes::NoteTime(timed.Notes().back()), 4445.002f, 1e-3);

    // A start of 2.0009 s is cut to whole milliseconds on its way through the text.
    midibytes::Track t;
    t.Tempo(0, 1'000'450).Note(2, C4, 1).End();  // one tick per quarter: 2.0009 s
    engine::MidiFile chart;
    ASSERT_TRUE(chart.Parse(midibytes::File(0, 1, {t})));
    EXPECT_EQ(SpawnNotes::NoteTime(chart.Notes()[0]), 2.0f);
}

TEST_F(ChartLoadTest, AWrongNoteCountIsLoggedAndLoadingGoesOn) {
    Write("hard.mid", Chart({{1, C4}, {2, C4}, {3, E4}, {4, B3}, {5, C4}}));
    song->totalNotesHard = 5;
    engine::LogCapture log;
    spawner.CarregarNotas(song, D::HARD);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "O NUMERO DE NOTAS TA ERRADO Chart Song | HARD | 4"));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_EQ(spawner.allNotesTime.size(), 4u);
}

TEST_F(ChartLoadTest, ObstaclesSkipMarkersAndHaveTheirOwnFactor) {
    Write("easy.mid", Chart({{1, C4}, {100, C4}}));
    Write("easy_obstacles.mid", Chart({{2, B3}, {3, E4}, {4, D4}, {50, CSharp4}, {60, E4}}));
    song->totalNotesEasy = 2;
    spawner.CarregarNotas(song, D::EASY);
    spawner.CarregarObstaculos(song, D::EASY);

    EXPECT_EQ(spawner.obstaculesMidiFile, "easy_obstacles.mid");
    EXPECT_EQ(Values(spawner.allObstaculesLayers), (std::vector<int>{3, 1}));
    const float correction = 56.0f / 120.0f;  // the obstacles chart's own end
    EXPECT_EQ(spawner.correction, correction);
    EXPECT_EQ(Values(spawner.allObstaculesTime),
              (std::vector<float>{6.0f + 2.0f * correction, 6.0f + 50.0f * correction}));
    EXPECT_EQ(Values(spawner.group), std::vector<int>{});  // the obstacles' E adds no marker
}

TEST_F(ChartLoadTest, CachedListsAreSharedWithoutOpeningAFile) {
    song->isNotesOk = true;
    song->noteTimesHard = {6.5f, 7.0f};
    song->notesLayersHard = {1, 3};
    song->groupHard = {2};
    song->obstaculeTimesHard = {8.0f};
    song->obstaculesLayersHard = {2};
    song->noteTimesEasy = {99.0f};
    song->totalNotesHard = 50;  // no count test on this path
    fs::remove_all(root);       // nothing to open

    engine::LogCapture log;
    spawner.CarregarNotas(song, D::HARD);
    spawner.CarregarObstaculos(song, D::HARD);

    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Info);
    EXPECT_EQ(log.Lines()[0].text, "(SpawnNotes.CarregarNotas) isNotesOk = true;");
    EXPECT_TRUE(spawner.allNotesTime.IsShared());
    EXPECT_EQ(&spawner.allNotesTime.values(), &song->noteTimesHard);
    EXPECT_EQ(&spawner.allNotesLayers.values(), &song->notesLayersHard);
    EXPECT_EQ(&spawner.group.values(), &song->groupHard);
    EXPECT_EQ(&spawner.allObstaculesTime.values(), &song->obstaculeTimesHard);
    EXPECT_EQ(&spawner.allObstaculesLayers.values(), &song->obstaculesLayersHard);
    EXPECT_EQ(spawner.correction, 0.0f);
    EXPECT_TRUE(spawner.notesMidiFile.empty());

    // Another difficulty finds no cached lists.
    SpawnNotes other;
    other.CarregarNotas(song, static_cast<D>(7));
    EXPECT_TRUE(other.allNotesTime.empty());
}

TEST_F(ChartLoadTest, AnUnreadableChartLogsTheReadersErrorAndLoadsNothing) {
    midibytes::Bytes broken = Chart({{1, C4}, {2, B3}});
    broken.resize(broken.size() - 5);
    Write("easy.mid", broken);
    Write("easy_obstacles.mid", Chart({{3, B3}}));
    song->totalNotesEasy = 2;

    engine::LogCapture log;
    spawner.CarregarNotas(song, D::EASY);
    spawner.CarregarObstaculos(song, D::EASY);
    EXPECT_TRUE(log.Contains(LogLevel::Error, (root / "midi" / "easy.mid").string() + ": byte 18: chunk length"));
    EXPECT_FALSE(log.Contains("O NUMERO"));
    EXPECT_TRUE(spawner.allNotesTime.empty());
    EXPECT_TRUE(spawner.group.empty());
    EXPECT_EQ(spawner.allObstaculesTime.size(), 1u);  // the run goes on with what loads

    // A missing file and a difficulty with no chart name ("Erro") end the same way.
    log.Clear();
    SpawnNotes other;
    other.CarregarNotas(song, D::MEDIUM);
    other.CarregarNotas(song, static_cast<D>(-1));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "medium.mid: byte 0: cannot open"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Erro: byte 0: cannot open"));
    EXPECT_TRUE(other.allNotesTime.empty());
}

namespace {

// A reader of our own that shares nothing with the game's: it walks the file's bytes,
// gathers every track's tempo changes and note starts by absolute tick, and times each
// note by adding up, in long double, the seconds of every tempo span before it. It
// knows only what these tests write (format 1, ticks per quarter, running status).
struct IndependentReader {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;  // tick, microseconds a quarter
    std::vector<std::pair<std::uint64_t, int>> notes;             // tick, pitch
    int ticksPerQuarter = 0;

    explicit IndependentReader(const midibytes::Bytes& b) {
        std::size_t at = 0;
        auto be = [&](int n) {
            std::uint32_t v = 0;
            for (int i = 0; i < n; ++i) v = (v << 8) | b.at(at++);
            return v;
        };
        auto vlq = [&] {
            std::uint32_t v = 0;
            std::uint8_t c = 0;
            do {
                c = b.at(at++);
                v = (v << 7) | (c & 0x7F);
            } while (c & 0x80);
            return v;
        };
        at = 8;  // "MThd" and its length
        be(2);
        const std::uint32_t tracks = be(2);
        ticksPerQuarter = static_cast<int>(be(2));
        for (std::uint32_t t = 0; t < tracks; ++t) {
            at += 4;  // "MTrk"
            const std::uint32_t length = be(4);
            const std::size_t end = at + length;
            std::uint64_t tick = 0;
            std::uint8_t status = 0;
            while (at < end) {
                tick += vlq();
                if (b.at(at) & 0x80) status = b.at(at++);
                if (status == 0xFF) {
                    const std::uint8_t type = b.at(at++);
                    const std::uint32_t length = vlq();
                    if (type == 0x51)
                        tempos.push_back({tick, be(3)});
                    else
                        at += length;
                } else if ((status & 0xF0) == 0x90) {
                    const int pitch = b.at(at++), velocity = b.at(at++);
                    if (velocity > 0) notes.push_back({tick, pitch});
                } else {
                    at += (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                }
            }
        }
        std::stable_sort(tempos.begin(), tempos.end(), [](auto& x, auto& y) { return x.first < y.first; });
        std::stable_sort(notes.begin(), notes.end(), [](auto& x, auto& y) { return x.first < y.first; });
    }
    long double Seconds(std::uint64_t tick) const {
        long double s = 0;
        std::uint64_t from = 0;
        std::uint32_t tempo = 500'000;  // until the first change
        for (const auto& [at, micros] : tempos) {
            if (at >= tick) break;
            s += static_cast<long double>(at - from) * tempo / ticksPerQuarter / 1e6L;
            from = at;
            tempo = micros;
        }
        return s + static_cast<long double>(tick - from) * tempo / ticksPerQuarter / 1e6L;
    }
};

}  // namespace

// A long generated chart whose tempo changes every 50 notes, in a track of its own:
// 100,000 notes over more than three hours. The reader's times must be what the
// independent reader says, and the loader's what those times make through the
// correction factor: in order, the hours counted (a chart shorter than an hour, as
// every song is, keeps the same numbers).
TEST_F(ChartLoadTest, LongChartsWithManyTempoChangesAreTimedAsAnIndependentReaderTimesThem) {
    engine::MidiWriter w;
    const int notes = w.AddTrack("notes");
    std::uint32_t tick = 0;
    std::uint64_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>((seed >> 33) % n);
    };
    for (int i = 0; i < 100'000; ++i) {
        if (i % 50 == 0) w.TempoMicros(tick, 200'000 + next(800'000));  // 300 to 60 beats a minute
        w.Note(notes, tick, 0, std::array{CSharp4, C5, B3}[next(3)], 100, 60);
        tick += 60 + next(180);
    }
    const midibytes::Bytes bytes = w.Bytes();
    const IndependentReader truth(bytes);
    ASSERT_EQ(truth.notes.size(), 100'000u);

    engine::MidiFile chart;
    ASSERT_TRUE(chart.Parse(bytes));
    ASSERT_EQ(chart.Notes().size(), truth.notes.size());
    long double last = 0;
    for (std::size_t k = 0; k < truth.notes.size(); ++k) {
        const long double expected = truth.Seconds(truth.notes[k].first);
        ASSERT_NEAR(static_cast<double>(chart.Notes()[k].startMicros) / 1e6, static_cast<double>(expected), 2e-6)
            << "note " << k;
        last = expected;
    }
    ASSERT_GT(last, 3 * 3600.0L);

    Write("long.mid", bytes);
    song->songDuration = 12000;
    ASSERT_TRUE(spawner.LoadNotesChart((root / "midi" / "long.mid").string(), *song, D::EASY));
    const std::vector<float> times = Values(spawner.allNotesTime);
    ASSERT_EQ(times.size(), truth.notes.size());
    const double correction = (static_cast<double>(last) + 6.0) / 12000.0;
    EXPECT_NEAR(spawner.correction, correction, 1e-6);
    for (std::size_t k = 0; k < times.size(); ++k) {
        // Cut to whole milliseconds (scaled by the factor), then worked in single
        // precision: a few of its steps (1 ms a step past 8,192 s).
        const double expected = 6.0 + static_cast<double>(truth.Seconds(truth.notes[k].first)) * correction;
        const double step = std::ldexp(1.0, std::ilogb(expected) - 23);
        ASSERT_NEAR(times[k], expected, 0.001 * correction + 3 * step) << "note " << k;
        if (k > 0) {
            ASSERT_LE(times[k - 1], times[k]) << "note " << k;
        }
    }
}
