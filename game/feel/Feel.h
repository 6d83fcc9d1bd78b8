// game/feel Feel: how the game answers a person who plays on the beat. A FeelPlayer
// plays the run as a person reading the notes would: for every note in another lane it
// presses the named buttons "LayerUp" / "LayerDown" (through the input layer's scripted
// source, as the autoplay does) once per lane to cross, the last press at a fixed offset
// from the moment the note sounds, with optional uniform jitter; it never looks at the
// obstacles. A feel sweep plays the chart once per offset and reports, per offset, how
// many notes were caught before the ball passed them, and the widest run of offsets at
// which every note was caught.
//
// A person acts on one note after another: a press aimed earlier than 30 ms after the
// previous note sounds comes then instead, and the presses for a jump of two lanes come
// `doublePressGap` apart, the last one at the offset.
//
// Depends on engine/core, engine/input, CharacetMoviment, SpawnNotes, MyNote,
// MyMusicController, GameController and the game's scenes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "game/core/GameController.h"

class CharacetMoviment;
class MyMusicController;
class MyNote;
class SongInfo;
class SpawnNotes;

struct FeelTiming {
    float offset = 0;             // seconds from the note's sound to the last press for it
    float jitter = 0;             // each press moves by a uniform amount within +-jitter seconds
    uint64_t seed = 1;            // of the jitter
    float afterPrevious = 0.03f;  // the earliest press for a note, after the previous note sounds
    float doublePressGap = 0.1f;  // between the two presses of a two-lane jump
};

class FeelPlayer : public engine::Component {
public:
    FeelTiming timing;
    engine::Ref<CharacetMoviment> ball;    // found in the scene when unset
    engine::Ref<SpawnNotes> spawner;       // found in the scene when unset
    engine::Ref<MyMusicController> music;  // found in the scene when unset

    // Notes caught before the ball passed them, and notes the ball passed.
    int caught = 0;
    int passed = 0;
    int presses = 0;

    void OnStart() override;
    void OnUpdate() override;

private:
    struct Press {
        float clock;  // music clock of the frame that sees the press
        int dir;      // +1 LayerUp, -1 LayerDown
    };
    struct Watched {
        engine::Ref<engine::Object> object;
        MyNote* note;
        bool passed;
    };
    void Plan();
    void WatchNotes();

    bool planned_ = false;
    std::vector<Press> presses_;
    size_t nextPress_ = 0;
    int64_t lastPressFrame_ = -1;
    int lastPressDir_ = 0;
    int seenNotes_ = 0;
    std::vector<Watched> watched_;
};

// One run of a chart under a FeelPlayer.
struct FeelRun {
    int offsetMs = 0;
    int notes = 0;
    int caught = 0;
    int livesLost = 0;
    bool finished = false;
    bool failed = false;
    bool AllCaught() const { return notes > 0 && caught == notes && !failed; }
};

struct FeelCurve {
    std::vector<FeelRun> runs;  // by offset, ascending
    // The widest run of consecutive offsets at which every note was caught.
    std::optional<int> windowFromMs, windowToMs;
};

struct FeelSweep {
    int fromMs = -400, toMs = 150, stepMs = 10;
    float jitterMs = 0;
    uint64_t seed = 1;
    bool obstacles = true;
};

// Sets up the frame loop for feel runs of the shipped songs in `assets`: the song
// registry, the null audio device over the asset bank, scripted input, an in-memory
// preference store (feel runs store no records) and the game's scenes. Returns false
// with `error` set when the asset folder holds no songs.
bool StartFeelWorld(const std::filesystem::path& assets, std::string& error);
// Leaves the frame loop as StartFeelWorld found it.
void StopFeelWorld();

// Plays `song` at `difficulty` to its end with presses at `offsetMs`.
FeelRun PlayFeelRun(const std::shared_ptr<SongInfo>& song, GameController::GAME_DIFFICULT difficulty, int offsetMs,
                    const FeelSweep& sweep);
// Every offset of the sweep; `progress` (when given) hears each finished run.
FeelCurve SweepFeel(const std::shared_ptr<SongInfo>& song, GameController::GAME_DIFFICULT difficulty,
                    const FeelSweep& sweep, void (*progress)(const FeelRun&) = nullptr);
// The widest run of consecutive offsets in `curve.runs` at which every note was caught.
void FindFeelWindow(FeelCurve& curve);
