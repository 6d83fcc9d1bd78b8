// The catch window on every shipped chart: a person whose last press for each note
// comes 250 ms before it sounds (or 30 ms after the previous note, when that is later)
// or 50 ms after it catches every note, with the obstacles on. The whole sweep of
// offsets, and the jittered presses, run in bench_feel; here the window's two edges.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "game/chart/SongRegistry.h"
#include "game/feel/Feel.h"
#include "game/values/RunTypes.h"

namespace {

struct Chart {
    const char* song;
    GAME_DIFFICULT difficulty;
};

std::string Name(const testing::TestParamInfo<Chart>& info) {
    return std::string(info.param.song) + "_" + std::string(WordsOf(info.param.difficulty)->id);
}

class FeelWindow : public testing::TestWithParam<Chart> {
protected:
    void SetUp() override {
        const char* assets = std::getenv("VELMORA_ASSETS");
        ASSERT_NE(assets, nullptr) << "VELMORA_ASSETS names the shipped asset folder";
        std::string error;
        ASSERT_TRUE(StartFeelWorld(assets, error)) << error;
    }
    void TearDown() override { StopFeelWorld(); }
};

// Charts whose spikes no late press can get away from: they stand this soon after a note
// in the lanes the ball leaves for it. The charts are fixed apart from the game's feel.
struct ChartFault {
    const char* song;
    GAME_DIFFICULT difficulty;
    int offsetMs;
    const char* why;
};
// None at present: list one here, with why, rather than loosen the window for every chart.
constexpr std::array<ChartFault, 0> kChartFaults{};

TEST_P(FeelWindow, PressesAtBothEdgesOfTheWindowCatchEveryNote) {
    const auto song = SongRegistry::Find(GetParam().song);
    ASSERT_TRUE(song) << GetParam().song;
    FeelSweep sweep;
    for (int offset : {-250, 50}) {
        const ChartFault* fault = nullptr;
        for (const ChartFault& f : kChartFaults)
            if (GetParam().song == std::string(f.song) && GetParam().difficulty == f.difficulty && f.offsetMs == offset)
                fault = &f;
        if (fault) GTEST_SKIP() << "offset " << offset << " ms: " << fault->why;  // the earlier edge passed
        const FeelRun run = PlayFeelRun(song, GetParam().difficulty, offset, sweep);
        EXPECT_TRUE(run.finished) << "offset " << offset << " ms";
        EXPECT_GT(run.notes, 0);
        EXPECT_EQ(run.caught, run.notes) << "offset " << offset << " ms";
        // The scripted person follows the notes and dodges no spike, so a life may go;
        // the run must not.
        EXPECT_FALSE(run.failed) << "offset " << offset << " ms";
    }
}

constexpr const char* kSongs[] = {"cancan", "drunkensailor", "furelise", "greensleeves", "mountainking", "odetojoy"};

std::vector<Chart> EveryChart() {
    std::vector<Chart> charts;
    for (const char* s : kSongs)
        for (const DifficultyWords& d : kDifficulties) charts.push_back({s, d.difficulty});
    return charts;
}

INSTANTIATE_TEST_SUITE_P(Shipped, FeelWindow, testing::ValuesIn(EveryChart()), Name);

// Every shipped song is in the list above.
TEST(FeelWindowCharts, CoverEveryShippedSong) {
    const char* assets = std::getenv("VELMORA_ASSETS");
    ASSERT_NE(assets, nullptr);
    std::string error;
    ASSERT_TRUE(StartFeelWorld(assets, error)) << error;
    std::vector<std::string> ids;
    for (const auto& s : SongRegistry::Songs()) ids.push_back(s->id);
    StopFeelWorld();
    EXPECT_EQ(ids, std::vector<std::string>(std::begin(kSongs), std::end(kSongs)));
}

}  // namespace
