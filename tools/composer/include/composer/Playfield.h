// composer Playfield: what the ball can do on the track, as timing, and the two checks
// every chart must pass: a path through the layers that catches every note and touches
// no obstacle, and the note densities of its difficulty. The composer builds charts to
// these rules and `velmora validate` checks the shipped charts against them, on the lists
// the game's own loader produces.
// Depends on the standard library only.
#pragma once
#include <string>
#include <vector>

namespace composer {

// Geometry in time. The ball runs along x at the scene's speed; everything that decides
// a catch or a hit is a distance in x, so it is kept here as seconds of travel at the
// slowest speed a run can have (the default 6 units/s raised by 1.2 at run start).
struct Playfield {
    // One layer change, eased over this much frame time. Charts are written for this
    // slower change than the game's own, so they keep room to spare; the checks take
    // the game's change time as a parameter.
    static constexpr double kLayerChangeTime = 0.25;
    // Hard charts change lane between notes under a fifth of a second apart, so they are
    // written for the game's own change time, with only the path search's slack to spare.
    static constexpr double kHardLayerChangeTime = 0.1;
    static double ChangeTimeFor(int difficulty) { return difficulty == 2 ? kHardLayerChangeTime : kLayerChangeTime; }
    // The room to spare per lane crossed over what the path search needs.
    static double SpareFor(int difficulty) { return difficulty == 2 ? 0.0 : 2 * kStep; }
    // A change begins on a frame boundary and may end a frame late: two frames of slack.
    static constexpr double kFrame = 1.0 / 60.0;
    static constexpr double kChangeSlack = 2 * kFrame;
    // The ball must be wholly in a note's lane this long either side of the note's time
    // (a catch needs only an overlap, so this is on the safe side).
    static constexpr double kNoteSettle = 0.015;
    // Sizes left to scene data, taken on the large side: a ball of radius 0.5 (x scale 1)
    // and a spike 1 unit long, met at the slowest speed.
    static constexpr double kBallRadius = 0.5;
    static constexpr double kSpikeHalfLength = 0.5;
    static constexpr double kSlowestBallSpeed = 6.0 * 1.2;
    // An obstacle is touched while the ball is in its lane within this time of it.
    static constexpr double kObstacleHalfWindow = (kBallRadius + kSpikeHalfLength) / kSlowestBallSpeed;
    // Step of the path search.
    static constexpr double kStep = 1.0 / 120.0;

    // Smallest gap between two notes that lets the ball move `layers` lanes between them,
    // with `spare` per lane over what the path search needs.
    static double MinGapForMove(int layers, double changeTime = kLayerChangeTime, double spare = 2 * kStep);
    static double MinGapForMove(int layers, int difficulty) {
        return MinGapForMove(layers, ChangeTimeFor(difficulty), SpareFor(difficulty));
    }
};

struct PlayCheck {
    bool ok = true;
    double time = 0;  // music clock time of the failure
    std::string reason;
};

// Notes must be caught, obstacles avoided. Times are seconds on one clock (the game's
// music clock), layers 1 to 3. Items need not be sorted. `changeTime` is the length of
// one layer change.
PlayCheck CheckPlayable(const std::vector<float>& noteTimes, const std::vector<int>& noteLayers,
                        const std::vector<float>& obstacleTimes, const std::vector<int>& obstacleLayers,
                        double changeTime = Playfield::kLayerChangeTime);

// One lane change of a path: begin sliding from `from` to `to` (neighbouring layers) at
// `time`, at the first frame at or after it.
struct LaneChange {
    double time;
    int from, to;
};

struct PlayPath {
    PlayCheck check;     // why there is no path, when there is none
    int startLayer = 2;  // the lane to be in before the first item
    std::vector<LaneChange> changes;
};

// A path that catches every note and touches no obstacle, under the rules above; for a
// player that plays itself (autoplay). Empty changes and check.ok false when none exists.
PlayPath PlanPath(const std::vector<float>& noteTimes, const std::vector<int>& noteLayers,
                  const std::vector<float>& obstacleTimes, const std::vector<int>& obstacleLayers,
                  double changeTime = Playfield::kLayerChangeTime);

struct Density {
    double average = 0;   // notes per second of chart time
    double peak = 0;      // most notes in any 2-second window, per second
    double peakTime = 0;  // where that window starts, on the notes' clock
};

// `chartLength` is the song's chart time (songDuration minus the 6 s of intro).
Density MeasureDensity(const std::vector<float>& noteTimes, double chartLength);

struct DensityRange {
    double minAverage, maxAverage, minPeak, maxPeak;
};

// Difficulty 0 easy (about 1 note a second), 1 medium (about 2), 2 hard (3 or more, its
// densest passages near 6).
DensityRange DensityRangeFor(int difficulty);
// "" when the density fits, else what is wrong.
std::string CheckDensity(const Density& density, int difficulty);

// How a chart uses the lanes: the share of notes on another lane than the note before,
// and the longest stretch of consecutive notes on one lane, first note to last.
struct LaneUse {
    double changeShare = 0;
    double longestStretch = 0;
    double longestStretchTime = 0;  // its first note, on the notes' clock
};
LaneUse MeasureLanes(const std::vector<float>& noteTimes, const std::vector<int>& noteLayers);

// Group markers (counts of notes before each marker) must rise strictly and stay within
// the notes, or the spawner stops marking group ends. "" when they do.
std::string CheckGroups(const std::vector<int>& groups, int noteCount);

}  // namespace composer
