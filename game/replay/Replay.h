// game/replay Replay: the record of a run, everything needed to play it again and get
// the same result: which chart (the song's id and a hash of what the spawner reads),
// the run's settings (difficulty, obstacles, endless repeat and speed, note sync,
// control mode, modifiers), the game's version and the run's random seed, the
// simulation step, every input that reached the run stamped with its step and the
// song's clock, and the result the run showed. It stores inputs, never judgements:
// re-judging is playing the inputs again.
//
// WriteReplay packs one into the replay format (README.md beside this file, byte by
// byte: a small header, then a zlib stream); ReadReplay takes bytes from anywhere (a
// file, a submission) and gives back the replay or a ReplayError naming what is wrong
// with them. It never trusts a length, a count or an unpacked size it has not checked
// against the bytes it holds and the caps below.
// Depends on zlib, engine/core (SafeFile) and the run types (game/values/RunTypes.h).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/values/RunTypes.h"

// One input that reached the run. `step` counts simulation steps from the run's first
// (its scene's first frame, step 0); `clockMs` is the song's clock when the input
// arrived, in milliseconds, as the player heard it (0 before the music starts).
struct ReplayInput {
    enum class Kind : uint8_t {
        LayerUp = 1,    // a press towards layer 3: the "LayerUp" button or the right arrow
        LayerDown = 2,  // towards layer 1: "LayerDown" or the left arrow
        TouchBegan = 3,
        TouchMoved = 4,
        TouchEnded = 5,
        TouchCanceled = 6,
        Pause = 7,   // the pause button, the back key, or the window losing focus
        Resume = 8,  // the pause panel's resume (after its countdown, when on)
        Screen = 9,  // the screen's size changed: x, y are the new width and height
    };
    static constexpr uint8_t kLastKind = 9;

    uint32_t step = 0;
    int32_t clockMs = 0;
    Kind kind = Kind::LayerUp;
    int16_t finger = 0;  // touches: the finger (-1 the mouse)
    uint16_t x = 0;      // touches: pixels from the left; Screen: the width
    uint16_t y = 0;      // touches: pixels from the bottom; Screen: the height

    bool IsTouch() const { return kind >= Kind::TouchBegan && kind <= Kind::TouchCanceled; }
    bool HasPosition() const { return IsTouch() || kind == Kind::Screen; }
    bool operator==(const ReplayInput&) const = default;
};

// How a run ended.
enum class ReplayEnd : uint8_t {
    Unfinished = 0,  // left, or cut off: neither finished nor failed
    Finished = 1,    // the finish screen was shown
    Failed = 2,      // the last life was lost
};

// What the run showed at its end: what a re-judged run must give again.
struct ReplayResult {
    int32_t caught = 0;         // notes (and pickups) caught
    int32_t total = 0;          // the chart's note total for the difficulty
    int32_t highestStreak = 0;  // best streak of the run
    int32_t endStreak = 0;      // the streak at the end: what an endless repeat carries on
    int32_t points = 0;
    int32_t livesLeft = 0;  // below 0 after hits past the last life
    ReplayEnd end = ReplayEnd::Unfinished;
    uint32_t steps = 0;  // the step on which the run ended
    bool operator==(const ReplayResult&) const = default;
};

// One scene's run: a normal run, or one endless repeat with what it carried in.
struct ReplayRun {
    int32_t repeat = 0;   // GameVariables::songRepeat: 0 a normal run
    float songSpeed = 1;  // GameVariables::songSpeed of the run
    int32_t carriedStreak = 0;
    int32_t carriedLives = 0;
    int32_t carriedPoints = 0;
    std::vector<ReplayInput> inputs;  // in the order they reached the run; steps never go back
    ReplayResult result;
    bool operator==(const ReplayRun&) const = default;
};

// Rules a later version may change a run by. Stored only when they differ from these
// defaults, so a replay without them reads as a plain run.
struct ReplayModifiers {
    bool mirror = false;      // layers swapped left for right
    bool noFail = false;      // the last life lost does not end the run
    float songRate = 1;       // the music and the run played at this rate
    float practiceFrom = -1;  // a practice section, seconds of chart time; -1 none
    float practiceTo = -1;
    bool operator==(const ReplayModifiers&) const = default;
    bool IsDefault() const { return *this == ReplayModifiers{}; }
};

using ChartDigest = std::array<uint8_t, 32>;

struct Replay {
    // The newest format this game writes and reads.
    static constexpr uint16_t kFormatVersion = 1;

    std::string songId;       // SongInfo::id
    ChartDigest chartHash{};  // ChartHash (ChartHash.h) of the song at the difficulty
    GAME_DIFFICULT difficulty = GAME_DIFFICULT::EASY;
    bool noObstacles = false;
    float noteSync = 0;           // the note-sync amount ("correctionX"), track units
    uint8_t controlMode = 1;      // TOUCH_MODE: 0 ONE_FINGER, 1 TWO_FINGERS
    std::string gameVersion;      // engine::Platform::VersionText of the game that played it
    uint64_t seed = 0;            // the run's random stream
    uint16_t stepRate = 60;       // simulation steps per second
    uint16_t screenWidth = 1280;  // pixels, at the run's start (touch positions are in them)
    uint16_t screenHeight = 720;
    ReplayModifiers modifiers;
    std::vector<ReplayRun> runs;  // at least one; more for the repeats of an endless session
    bool operator==(const Replay&) const = default;
};

// Limits of what the reader accepts. A 10-minute run with 20 presses a second packs into
// about 100 KB; these leave room for a long endless session while keeping a hostile
// file (or a small one that unpacks huge) from costing more than a few megabytes.
inline constexpr size_t kReplayMaxFileBytes = 1u << 20;      // 1 MiB as stored
inline constexpr size_t kReplayMaxUnpackedBytes = 4u << 20;  // 4 MiB unpacked
inline constexpr size_t kReplayMaxRuns = 1000;               // one normal run and 999 repeats
inline constexpr size_t kReplayMaxTextBytes = 255;           // the song id, the version

struct ReplayError {
    enum class Code {
        None,
        NotAReplay,  // another kind of file: the first bytes are not the mark
        TooNew,      // a format newer than this game reads
        Truncated,   // fewer bytes than the header or the packed data says
        TooLarge,    // beyond the caps (as stored, or once unpacked)
        Damaged,     // the bytes are there but do not read as a replay
        Unreadable,  // the file could not be opened or read
    };
    Code code = Code::None;
    std::string message;  // says what is wrong, for the player and the logs
    explicit operator bool() const { return code != Code::None; }
};

// The packed bytes of a replay. Numbers that do not fit the format (a run without
// runs, a text over 255 bytes, a step that goes back) throw std::invalid_argument:
// the recorder never makes them.
std::vector<uint8_t> WriteReplay(const Replay& replay);
// The replay in `bytes`, or nothing with `error` set.
std::optional<Replay> ReadReplay(std::span<const uint8_t> bytes, ReplayError* error = nullptr);

// Files: written whole under a temporary name and renamed (engine::WriteFileSafely);
// read up to kReplayMaxFileBytes. A file that does not read is left where it is.
bool SaveReplayFile(const std::filesystem::path& path, const Replay& replay, std::string* error = nullptr);
std::optional<Replay> LoadReplayFile(const std::filesystem::path& path, ReplayError* error = nullptr);

// Why a replay cannot be re-judged by this game with this chart ("" when it can): a song
// that is not installed (`installed` false), another game version, or an edited chart.
std::string ReplayMismatch(const Replay& replay, bool installed, std::string_view gameVersion,
                           const ChartDigest& installedHash);
