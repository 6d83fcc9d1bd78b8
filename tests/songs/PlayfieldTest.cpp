#include <gtest/gtest.h>

#include <limits>

#include "PathReplay.h"
#include "composer/Playfield.h"

namespace {

using composer::CheckPlayable;
using composer::Playfield;

struct Scene {
    const char* what;
    std::vector<float> noteTimes;
    std::vector<int> noteLayers;
    std::vector<float> obstacleTimes;
    std::vector<int> obstacleLayers;
    bool playable;
    const char* reason;  // fragment of the failure, when not playable
};

TEST(Playfield, PathSearchFollowsTheBallsReach) {
    const float one = static_cast<float>(Playfield::MinGapForMove(1));
    const float two = static_cast<float>(Playfield::MinGapForMove(2));
    const float h = static_cast<float>(Playfield::kObstacleHalfWindow);
    const Scene scenes[] = {
        {"neighbour lane in time", {10, 10 + one}, {1, 2}, {}, {}, true, ""},
        {"neighbour lane too soon",
         {10, 10.2f},
         {1, 2},
         {},
         {},
         false,
         "reaches the note on layer 2 at chart time 4.200"},
        {"two lanes in one change's time", {10, 10 + one}, {1, 3}, {}, {}, false, "reaches the note on layer 3"},
        {"two lanes in two changes' time", {10, 10 + two}, {1, 3}, {}, {}, true, ""},
        {"fast run on one lane", {10, 10.15f, 10.3f, 10.45f}, {2, 2, 2, 2}, {}, {}, true, ""},
        {"two notes at once on two lanes", {10, 10}, {1, 3}, {}, {}, false, "sounds with"},
        {"a note under a spike", {10}, {2}, {10}, {2}, false, "lies under the obstacle on layer 2"},
        {"a spike beside a note", {10}, {2}, {10}, {1}, true, ""},
        // The ball sits on lane 2 between the notes; a spike there must be dodged.
        {"room to step round a spike", {10, 11.5f}, {2, 2}, {10.75f}, {2}, true, ""},
        {"no room to step round a spike", {10, 10.7f}, {2, 2}, {10.35f}, {2}, false, "no path"},
        {"spikes across every lane", {10}, {1}, {12, 12, 12}, {1, 2, 3}, false, "avoids the obstacle"},
        // Sliding from lane 1 to 2 crosses both lanes: a spike on either, mid-slide, blocks it.
        {"spike in the lane being left", {10, 10 + one}, {1, 2}, {10 + one / 2}, {1}, false, "no path"},
        {"spike just clear of the slide", {10, 10 + one + 2 * h + 0.1f}, {1, 2}, {10 + 0.05f}, {2}, true, ""},
    };
    for (const Scene& s : scenes) {
        const composer::PlayCheck r = CheckPlayable(s.noteTimes, s.noteLayers, s.obstacleTimes, s.obstacleLayers);
        EXPECT_EQ(r.ok, s.playable) << s.what << ": " << r.reason;
        if (!s.playable) {
            EXPECT_NE(r.reason.find(s.reason), std::string::npos) << s.what << ": " << r.reason;
        }
    }
}

// The path the search finds can be run by a ball that acts a frame late.
TEST(Playfield, PlannedPathRunsAsPlanned) {
    // Up and down the lanes with spikes in the way, one that must be stepped round.
    const std::vector<float> nt = {10, 10.4f, 11.1f, 11.5f, 13.0f, 13.8f};
    const std::vector<int> nl = {1, 2, 3, 3, 3, 1};
    const std::vector<float> ot = {10.2f, 10.75f, 12.25f, 12.25f, 13.0f};
    const std::vector<int> ol = {3, 1, 3, 1, 2};
    const composer::PlayPath path = composer::PlanPath(nt, nl, ot, ol);
    ASSERT_TRUE(path.check.ok) << path.check.reason;
    EXPECT_EQ(path.startLayer, 1);
    EXPECT_GE(path.changes.size(), 5u);  // 1-2, 2-3, out of lane 3 and back, 3-2-1
    EXPECT_EQ(ReplayPath(path, nt, nl, ot, ol), "");
    // The same scene with the dodge made impossible has no path and no changes.
    const composer::PlayPath none = composer::PlanPath(nt, nl, {12.25f, 12.25f, 12.25f}, {1, 2, 3});
    EXPECT_FALSE(none.check.ok);
    EXPECT_TRUE(none.changes.empty());
}

// A definition can spread a chart over months of music clock (a songDuration of 0.001
// scales it by 100,000): the search took memory for every step between the items and
// was killed at 22 GB. It now works by the items, and refuses what it cannot time.
TEST(Playfield, SearchWorksByTheItemsNotByHowFarApartTheyLie) {
    const std::vector<float> nt = {10, 2e6f, 2e6f + 1, 4e6f, 4e6f + 0.5f};
    const std::vector<int> nl = {1, 3, 2, 1, 1};
    const std::vector<float> ot = {2e6f + 0.5f, 4e6f};
    const std::vector<int> ol = {3, 3};
    const composer::PlayPath path = composer::PlanPath(nt, nl, ot, ol);
    ASSERT_TRUE(path.check.ok) << path.check.reason;
    EXPECT_EQ(path.startLayer, 1);
    EXPECT_EQ(ReplayPath(path, nt, nl, ot, ol), "");  // the moves laid inside the jumped stretches run
    EXPECT_TRUE(CheckPlayable(nt, nl, ot, ol).ok);
    EXPECT_FALSE(CheckPlayable({10, 4e6f, 4e6f + 0.1f}, {1, 2, 3}, {}, {}).ok);  // still judged, far out

    const composer::PlayCheck far = CheckPlayable({10, 2e7f}, {1, 2}, {}, {});
    EXPECT_FALSE(far.ok);
    EXPECT_NE(far.reason.find("too far apart to check"), std::string::npos) << far.reason;
    EXPECT_FALSE(CheckPlayable({10, std::numeric_limits<float>::infinity()}, {1, 2}, {}, {}).ok);
}

TEST(Playfield, LayersOutsideOneToThreeAreRefused) {
    EXPECT_FALSE(CheckPlayable({10}, {0}, {}, {}).ok);
    EXPECT_FALSE(CheckPlayable({10}, {1}, {11}, {4}).ok);
}

TEST(Playfield, DensityAndItsRanges) {
    std::vector<float> times;
    for (int i = 0; i < 100; ++i) times.push_back(6.0f + i * 0.5f);   // 2 a second
    for (int i = 0; i < 12; ++i) times.push_back(80.0f + i * 0.15f);  // a burst
    const composer::Density d = composer::MeasureDensity(times, 100.0);
    EXPECT_DOUBLE_EQ(d.average, 1.12);
    EXPECT_DOUBLE_EQ(d.peak, 6.0);  // the burst's 12 notes in 2 s
    EXPECT_FLOAT_EQ(d.peakTime, 80.0f);
    EXPECT_NE(composer::CheckDensity(d, 0).find("in its densest 2 s, outside 0.5 to 2.5"), std::string::npos);
    EXPECT_NE(composer::CheckDensity(d, 1).find("on average"), std::string::npos);
    EXPECT_NE(composer::CheckDensity(d, 2).find("outside 3.0 to 6.5"), std::string::npos);
    times.resize(100);
    EXPECT_EQ(composer::CheckDensity(composer::MeasureDensity(times, 100.0), 0), "");
}

TEST(Playfield, GroupMarkersMustRiseWithinTheNotes) {
    EXPECT_EQ(composer::CheckGroups({2, 5, 9}, 9), "");
    EXPECT_EQ(composer::CheckGroups({}, 9), "");
    EXPECT_NE(composer::CheckGroups({0, 4}, 9).find("before any note"), std::string::npos);
    EXPECT_NE(composer::CheckGroups({4, 4}, 9).find("not above the one before it"), std::string::npos);
    EXPECT_NE(composer::CheckGroups({4, 10}, 9).find("more notes than the chart has"), std::string::npos);
}

}  // namespace
