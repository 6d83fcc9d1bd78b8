// game/values RunResult: the outcome of one run as a value. The run controller builds
// it once when the run ends (the finish screen shown, or the last life lost) and hands
// it to everything that reports the run: the results screens, the records, the games
// service, the headless host's JSON line, the tools and the tests. Nothing after the
// end reads the controller's fields for it.
// Depends on the run types only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/values/RunTypes.h"

class SongInfo;

// Options that change what a run asks of the player; none exist yet. A bit each, so a
// result (and a replay) says which were on.
enum class RunModifier : uint32_t {};

struct RunResult {
    std::shared_ptr<SongInfo> song;  // the song played (none when the scene had none)
    std::string songName;
    GAME_DIFFICULT difficulty = GAME_DIFFICULT::EASY;
    uint32_t modifiers = 0;  // RunModifier bits
    int notesCaught = 0;     // notes and pickups caught in this run
    int notesTotal = 0;      // the chart's note total for the difficulty
    int bestStreak = 0;      // the highest streak of the run
    int streak = 0;          // the streak standing at the end (a failed run offers it to the records)
    int points = 0;          // the run's points
    int carriedPoints = 0;   // the points brought into this endless repeat (0 in a normal run)
    int livesLeft = 0;
    int startLives = 0;     // the lives a fresh run starts with (livesLeft may be fewer or carried)
    bool finished = false;  // the song was played to its end
    bool failed = false;    // the last life was lost
    int endlessRepeat = 0;  // 0 for a normal run, then 1, 2, ... for the endless repeats
    float songSpeed = 1;    // the run's speed factor: 1, 1.1, 1.2, ...
    float progress = 0;     // share of the song played, 0 to 1 (the progress bar)
    // Where each press fell against the note it was meant for, in milliseconds (negative:
    // early). Left empty until the input log records presses.
    std::vector<float> pressOffsetsMs;
};
