// A throwaway world for runs of the game scene: a temporary asset folder with test
// songs (charts written with the MIDI writer, a music event in a bank of their own),
// the null audio device, scripted input and the in-memory preference store. Shared by
// the run tests and the run benchmarks.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/core/Resettable.h"
#include "engine/input/Input.h"
#include "engine/midi/MidiWriter.h"
#include "game/autoplay/Autoplay.h"
#include "game/chart/SongInfo.h"
#include "game/chart/SongRegistry.h"
#include "game/core/GameController.h"
#include "game/flow/LoadingController.h"
#include "game/menus/GameOverScreen.h"
#include "game/scenes/GameScenes.h"
#include "game/scenes/LoadingScene.h"
#include "game/scoring/PointsController.h"
#include "game/values/GameVariables.h"

namespace runtest {

// Pitches of the chart vocabulary: C#4 layer 1, C4 layer 2, B3 layer 3, E4 a group end.
inline int PitchOfLayer(int layer) { return layer == 1 ? 61 : layer == 2 ? 60 : 59; }
constexpr int kGroupEnd = 64;

struct ChartNote {
    double seconds;  // chart time (0 sounds at 6 s of music)
    int pitch;
};

struct TestChart {
    std::vector<ChartNote> notes;  // with the group ends
    std::vector<ChartNote> obstacles;
    int noteCount = 0;  // notes that are not group ends
    int groupCount = 0;
    double lastNoteSeconds = 0;
};

// A playable chart of `count` notes: runs of notes a quarter of a second apart in one
// lane, a change to the next lane only across a gap of at least 0.75 s and across two
// lanes only across a second (so the ball can make them at up to twice the speed), a
// group end every five to eight notes, and
// spikes between notes in the lanes the ball has no reason to be in, some of them two
// at once. `denseGaps` makes the runs denser (a hard chart).
inline TestChart MakeChart(int count, bool denseGaps = false, uint32_t seed = 12345) {
    uint32_t state = seed;
    auto next = [&](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    // Gaps in eighths of a second.
    const std::vector<int> gaps =
        denseGaps ? std::vector<int>{2, 2, 2, 2, 2, 2, 6, 8} : std::vector<int>{2, 2, 2, 2, 3, 6, 6, 8};
    TestChart c;
    int layer = 2;
    int eighths = 8;  // the first note at 1 s
    int sinceGroup = 0;
    int groupLength = 5 + static_cast<int>(next(4));
    for (int i = 0; i < count; ++i) {
        const double t = eighths / 8.0;
        c.notes.push_back({t, PitchOfLayer(layer)});
        c.lastNoteSeconds = t;
        ++c.noteCount;
        if (++sinceGroup == groupLength) {
            c.notes.push_back({t + 1.0 / 960.0, kGroupEnd});  // just after the note it closes
            ++c.groupCount;
            sinceGroup = 0;
            groupLength = 5 + static_cast<int>(next(4));
        }
        if (i + 1 == count) break;
        const int gap = gaps[next(static_cast<uint32_t>(gaps.size()))];
        int nextLayer = layer;
        if (gap >= 8)
            nextLayer = 1 + static_cast<int>(next(3));
        else if (gap >= 6)
            nextLayer = std::clamp(layer + static_cast<int>(next(3)) - 1, 1, 3);
        if (gap >= 4) {
            // Spikes halfway, in the lanes outside the way from this note to the next.
            const int lo = std::min(layer, nextLayer), hi = std::max(layer, nextLayer);
            const double at = (eighths + gap / 2.0) / 8.0;
            for (int l = 1; l <= 3; ++l)
                if ((l < lo || l > hi) && next(3) != 0) c.obstacles.push_back({at, PitchOfLayer(l)});
        }
        layer = nextLayer;
        eighths += gap;
    }
    return c;
}

// A song whose notes all come long after what a test looks at: eight notes in the
// middle lane from 100 s of chart time on.
inline TestChart QuietChart() {
    TestChart c;
    for (int i = 0; i < 8; ++i) c.notes.push_back({100.0 + i, PitchOfLayer(2)});
    c.noteCount = 8;
    c.lastNoteSeconds = 107;
    return c;
}

// 120 beats per minute and 480 ticks a beat: 960 ticks a second.
inline void WriteChart(const std::filesystem::path& path, const std::vector<ChartNote>& notes) {
    engine::MidiWriter w;
    w.Tempo(0, 120.0);
    w.TimeSignature(0, 4, 4);
    int track = w.AddTrack("chart");
    for (const ChartNote& n : notes) w.Note(track, static_cast<uint32_t>(n.seconds * 960.0 + 0.5), 0, n.pitch, 100, 60);
    std::string error;
    if (!w.Save(path.string(), &error)) throw std::runtime_error(error);
}

class RunRig {
public:
    std::filesystem::path root;

    explicit RunRig(const std::string& name) {
        // The process id keeps test programs that run side by side apart (the sanitizer
        // build puts objects at the same addresses in every process).
        root = std::filesystem::temp_directory_path() / ("velmora-run-" + name + "-" + std::to_string(getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "midi");
        std::filesystem::create_directories(root / "audio");
        std::filesystem::create_directories(root / "songs");
        std::filesystem::create_directories(root / "stems");
        std::filesystem::create_directories(root / "texts");
        std::ofstream(root / "texts" / "goodWords.txt") << "[english]\nGreat!\nSuperb!\n[portuguese]\nÓtimo!\n";
        std::ofstream(root / "texts" / "loadingTips.txt")
            << "[english]\nCatch the notes.\nDodge the spikes.\n[portuguese]\nPegue as notas.\n";
    }
    ~RunRig() {
        engine::App::ResetForTests();
        engine::Audio::Shutdown();
        ResetStatics();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Writes the song's charts (the same two for every difficulty) and its music event,
    // and makes its definition. The song's duration puts the chart's end exactly at the
    // end of the song, so the charts' correction factor is 1.
    std::shared_ptr<SongInfo> AddSong(const std::string& id, const TestChart& chart) {
        WriteChart(root / "midi" / (id + ".mid"), chart.notes);
        // Each chart is scaled by its own end: a D (which places nothing) at the last
        // note's time gives the obstacles chart the same end as the notes chart.
        std::vector<ChartNote> obstacles = chart.obstacles;
        obstacles.push_back({chart.lastNoteSeconds, 62});
        WriteChart(root / "midi" / (id + "_obstacles.mid"), obstacles);
        auto s = std::make_shared<SongInfo>();
        s->id = id;
        s->songName = "Test " + id;
        s->artistName = "Nobody";
        s->totalNotesEasy = s->totalNotesMediun = s->totalNotesHard = chart.noteCount;
        s->songDuration = static_cast<float>(chart.lastNoteSeconds + 6.0);
        s->musicRefEvent = "event:/music/" + id;
        s->midiFileEasy = s->midiFileMedium = s->midiFileHard = id + ".mid";
        s->midiFileEasyObstacules = s->midiFileMediumObstacules = s->midiFileHardObstacules = id + "_obstacles.mid";
        bank_ += "[event:/music/" + id + "]\nlength = " + std::to_string(s->songDuration + 30.0f) +
                 "\ntail = 0\nparam intensity = 1\nparam melody = 1\nstem base = notes\nnote base = 0 0.1 60 1 0\n\n";
        std::ofstream(root / "audio" / "test.bank") << "global melody = 1\n\n" << bank_;
        // The same definition as a file, for the executable's song registry.
        std::ofstream(root / "songs" / (id + ".song"))
            << "songName = " << s->songName << "\nartistName = Nobody\ntotalNotesEasy = " << chart.noteCount
            << "\ntotalNotesMediun = " << chart.noteCount << "\ntotalNotesHard = " << chart.noteCount
            << "\neasyVelocity = 20\nmediumVelocity = 22.5\nhardVelocity = 25\nsongDuration = " << s->songDuration
            << "\nskyType = LIGHT\nimage = images/" << id << ".png\nmusicRefEvent = " << s->musicRefEvent
            << "\nmidiFileEasy = " << id << ".mid\nmidiFileMedium = " << id << ".mid\nmidiFileHard = " << id
            << ".mid\nmidiFileEasyObstacules = " << id << "_obstacles.mid\nmidiFileMediumObstacules = " << id
            << "_obstacles.mid\nmidiFileHardObstacules = " << id << "_obstacles.mid\nidAchievementEasy = a"
            << "\nidAchievementMedium = b\nidAchievementHard = c\nidSaveGame = 1\nisNotesOk = false\n";
        return s;
    }

    // Every static of the game back as the program started (engine::ResetStatics), then
    // what the runs of the tests want otherwise.
    static void ResetStatics() {
        engine::ResetStatics();
        // Nobody touches the loading screen unless a test asks for it.
        LoadingSceneData::clickToContinue = false;
    }

    // A clean frame loop with input, the null audio device over this rig's bank, and
    // the game's scenes.
    void Start() {
        engine::App::ResetForTests();
        ResetStatics();
        engine::Prefs::OpenInMemory();
        engine::Prefs::DeleteAll();
        engine::Random::Seed(7);
        engine::Assets::SetRoot(root);
        SongRegistry::ResetForTests();
        engine::Audio::Shutdown();
        engine::Audio::isQuitting = false;
        engine::AudioConfig config;
        config.output = engine::AudioOutput::Null;
        config.bankDir = (root / "audio").string();
        config.stemDir = (root / "stems").string();
        engine::Audio::Init(config);
        engine::Audio::AttachToFrameLoop();
        engine::Input::Install();
        engine::Input::SetScreenSize(1920, 1080);
        RegisterGameScenes();
    }

    // Loads "gameScene" for `song` at `difficulty`; the first frame has not run yet.
    GameController& Load(const std::shared_ptr<SongInfo>& song,
                         GameController::GAME_DIFFICULT difficulty = GameController::GAME_DIFFICULT::HARD) {
        GameVariables::songToLoad = song;
        GameVariables::dIFFICULT = difficulty;
        engine::SceneManager::LoadScene("gameScene");
        engine::SceneManager::ProcessEndOfFrame();
        return *GameController::instance.get();
    }

    static void Step(int frames = 1, float dt = 1.0f / 60) {
        for (int i = 0; i < frames; ++i) engine::App::Frame(dt);
    }

    struct RunEnd {
        bool finished = false;
        bool failed = false;
        int frames = 0;
        RunResult result;  // the run's result as it ended (or as it stood at the limit)
    };
    // Plays frames until this run signals its end (finish screen shown or last life
    // lost), at most the song's length plus 30 s.
    static RunEnd PlayToEnd(GameController& gc) {
        RunEnd end;
        const int limit = static_cast<int>(((gc.song ? gc.song->songDuration : 0.0f) + 30.0f) * 60.0f);
        engine::Ref<GameController> watch = &gc;
        bool ended = false;
        const engine::ListenerHandle heard =
            GameController::runEnded.AddListener([&, who = &gc](const GameController::RunEnd& e) {
                if (e.controller != who || ended) return;
                ended = true;
                end.finished = e.finished;
                end.failed = e.failed;
                if (e.result) end.result = *e.result;
            });
        while (end.frames < limit && watch && !ended) {
            Step();
            ++end.frames;
        }
        GameController::runEnded.RemoveListener(heard);
        if (!ended && watch) end.result = watch->CurrentResult(false, false);
        return end;
    }

    // After a restart or an endless continue: plays frames through the loading screen
    // until the next run controller exists and its run has started. Null after
    // `maxFrames` without one.
    static GameController* NextRun(GameController* previous, int maxFrames = 240) {
        // A handle, not the address: the next controller may be made where this one was.
        engine::Ref<GameController> old = previous;
        for (int i = 0; i < maxFrames; ++i) {
            Step();
            GameController* gc = GameController::instance.get();
            if (gc && gc != old.get()) {
                Step();  // the new run's start
                return gc;
            }
        }
        return nullptr;
    }

private:
    std::string bank_;
};

}  // namespace runtest
