/*
 * Plays whole runs of a song with scripted button presses at a fixed frame step, and measures how
 * early or late a player may press and still catch every note. A component placed in the game
 * scene plans its presses from the spawner's note times, feeds them to the input script and counts
 * caught and passed notes. A sweep repeats the run at one press offset after another and then
 * looks for the longest stretch of clean runs. The engine world has to be started before the runs
 * and stopped after them; runs share global game settings, so each run sets them again.
 */
#include "game/feel/Feel.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "game/audio/MyMusicController.h"
#include "game/autoplay/Autoplay.h"
#include "game/chart/SongRegistry.h"
#include "game/player/CharacetMoviment.h"
#include "game/scenes/GameScenes.h"
#include "game/track/MyNote.h"
#include "game/track/SpawnNotes.h"
#include "game/values/GameVariables.h"
#include "game/values/SceneNames.h"

namespace {
// Feel runs play at the game's own frame rate.
constexpr float kFrameStep = 1.0f / 60.0f;
}  // namespace

// ---- FeelPlayer ---------------------------------------------------------------------------

void FeelPlayer::OnStart() {
    // References already wired are kept. If one of the three is still missing, the update does
    // nothing.
    if (!ball) ball = scene().FindObjectOfType<CharacetMoviment>();
    if (!spawner) spawner = scene().FindObjectOfType<SpawnNotes>();
    if (!music) music = scene().FindObjectOfType<MyMusicController>();
}

void FeelPlayer::Plan() {
    planned_ = true;
    // The generator is seeded from the timing, so the same seed and notes give the same jitter.
    std::mt19937_64 random(timing.seed);
    std::uniform_real_distribution<float> jitter(-timing.jitter, timing.jitter);
    int layer = ball->layer;
    const auto& times = spawner->allNotesTime;
    const auto& layers = spawner->allNotesLayers;
    for (size_t i = 0; i < times.size() && i < layers.size(); ++i) {
        const int want = layers[i];
        // Lanes outside 1 to 3 are ignored, and a note in the lane the ball is already planned to
        // be in needs no press.
        if (want < 1 || want > 3 || want == layer) continue;
        float aim = times[i] + timing.offset;
        // An early offset must not pull the ball out of the previous note's lane too soon, so the
        // aim is held back to a set time after that note. Jitter and the extra presses of a
        // two-lane move are applied after this limit.
        if (i > 0) aim = std::max(aim, times[i - 1] + timing.afterPrevious);
        const int dir = want > layer ? 1 : -1;
        const int lanes = std::abs(want - layer);
        // A move over several lanes takes one press per lane, the last one at the aim. From lane 1
        // to lane 3 with an aim of 10.0 and a gap of 0.1, the presses fall at 9.9 and 10.0, before
        // jitter.
        for (int k = lanes - 1; k >= 0; --k)
            presses_.push_back(
                {aim - static_cast<float>(k) * timing.doublePressGap + (timing.jitter > 0 ? jitter(random) : 0.0f),
                 dir});
        layer = want;
    }
    // Jitter may swap neighbouring presses; a person's presses still come one after another.
    std::stable_sort(presses_.begin(), presses_.end(),
                     [](const Press& a, const Press& b) { return a.clock < b.clock; });
}

void FeelPlayer::WatchNotes() {
    // The spawner adds each note it places as its newest child.
    while (seenNotes_ < spawner->_qualNotaEsta) {
        ++seenNotes_;
        const auto& children = spawner->transform().children();
        // The search runs from the newest child back and passes over children that are not notes.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (MyNote* note = (*it)->gameObject().GetComponent<MyNote>()) {
                watched_.push_back({&(*it)->gameObject(), note, false});
                break;
            }
        }
    }
    for (Watched& w : watched_) {
        if (!w.object || w.object->IsBeingRemoved()) {
            // Caught notes go at once; passed ones two seconds after they were passed.
            if (!w.passed) ++caught;
            // A null note marks the entry for the erase below. The note is read only in the other
            // branch, where its object still exists.
            w.note = nullptr;
        } else if (!w.passed && w.note->_destroyed) {
            w.passed = true;
            ++passed;
        }
    }
    std::erase_if(watched_, [](const Watched& w) { return w.note == nullptr; });
}

void FeelPlayer::OnUpdate() {
    if (!ball || !spawner || !music) return;
    // Planning waits until the spawner has its note times, and happens once.
    if (!planned_ && !spawner->allNotesTime.empty()) Plan();
    WatchNotes();
    const float clock = music->GetTime();
    if (clock <= 0 || nextPress_ >= presses_.size()) return;
    // The press goes to the next frame when that frame's clock is the nearest to its time;
    // one press a frame, and a button is let go for a frame before it is pressed again.
    const Press& p = presses_[nextPress_];
    // Presses are written for the next frame. After a press on frame 100, the other button may
    // follow on 101 but the same one only on 102.
    const int64_t frame = engine::Time::frameCount + 1;
    if (frame <= lastPressFrame_ || (p.dir == lastPressDir_ && frame <= lastPressFrame_ + 1)) return;
    // The next frame's clock is about one step ahead, so half a step more is the limit of being
    // nearest to it. At clock 10.000 the limit is 10.025: a press due at 10.020 goes out now, one
    // due at 10.030 waits. Overdue presses are not dropped; they go out as soon as the frame rule
    // allows.
    if (p.clock >= clock + 1.5f * kFrameStep) return;
    lastPressFrame_ = frame;
    lastPressDir_ = p.dir;
    engine::Input::Script().ButtonPress(lastPressFrame_, p.dir > 0 ? "LayerUp" : "LayerDown");
    ++nextPress_;
    ++presses;
}

// ---- feel runs ------------------------------------------------------------------------------

bool StartFeelWorld(const std::filesystem::path& assets, std::string& error) {
    engine::App::ResetForTests();
    engine::Assets::SetRoot(assets);
    SongRegistry::ResetForTests();
    // The console is silenced only while the songs load; a failure is returned in the error text
    // instead.
    engine::Log::SetConsoleEnabled(false);
    const bool any = !SongRegistry::Songs().empty();
    engine::Log::SetConsoleEnabled(true);
    if (!any) {
        error = "no song loads from " + (assets / "songs").string();
        return false;
    }
    // Preferences live in memory, so the runs neither read nor change a player's saved ones.
    engine::Prefs::OpenInMemory();
    engine::Audio::Shutdown();
    engine::Audio::isQuitting = false;
    engine::AudioConfig config;
    config.output = engine::AudioOutput::Null;
    config.bankDir = (assets / "audio").string();
    // Feel runs need the music's clock, not its sound: no stems are read or mixed.
    config.stemDir = (std::filesystem::temp_directory_path() / "velmora-feel-no-stems").string();
    engine::Audio::Init(config);
    engine::Audio::AttachToFrameLoop();
    engine::Input::Install();
    RegisterGameScenes();
    return true;
}

void StopFeelWorld() {
    engine::App::ResetForTests();
    engine::Audio::Shutdown();
    SongRegistry::ResetForTests();
}

FeelRun PlayFeelRun(const std::shared_ptr<SongInfo>& song, GameController::GAME_DIFFICULT difficulty, int offsetMs,
                    const FeelSweep& sweep) {
    // Each run starts as a first run from the menu: no endless values carried in.
    GameVariables::songToLoad = song;
    GameVariables::dIFFICULT = difficulty;
    GameVariables::useObstacules = sweep.obstacles;
    GameVariables::songRepeat = 0;
    GameVariables::songSpeed = 1;
    GameController::ForgetCarriedRun();
    GameController::JaCarregouEndless = false;
    Autoplay::enabled = false;
    NoteSyncMeter::enabled = false;
    engine::Random::Seed(sweep.seed);
    // Presses left over from the previous run must not reach this one.
    engine::Input::Script().Clear();

    FeelRun run;
    run.offsetMs = offsetMs;
    engine::Log::SetConsoleEnabled(false);
    engine::SceneManager::LoadScene(SceneNames::kGameScene);
    // Finishing the frame carries out the scene load, so the controller and the scene can be
    // fetched right after it.
    engine::SceneManager::ProcessEndOfFrame();
    engine::Ref<GameController> gc = GameController::instance.get();
    engine::Scene* scene = engine::SceneManager::ActiveScene();
    if (!gc || !scene) {
        engine::Log::SetConsoleEnabled(true);
        return run;
    }
    auto& player = scene->CreateObject("Feel player").AddComponent<FeelPlayer>();
    engine::Ref<FeelPlayer> watch = &player;
    player.timing.offset = static_cast<float>(offsetMs) / 1000.0f;
    player.timing.jitter = sweep.jitterMs / 1000.0f;
    player.timing.seed = sweep.seed;

    // The limit is the song's length plus 30 seconds, in frames: a 60 second song gets about 5400.
    const int limit = static_cast<int>((song->songDuration + 30.0f) / kFrameStep);
    // The run says how it ended with its result; nothing reads the screens or the
    // controller's fields for it. A run still going at the limit reports as it stands.
    std::optional<RunResult> result;
    // The listener writes to a local variable, so it has to be removed before this function
    // returns.
    const auto heard = GameController::runEnded.AddListener([&result](const GameController::RunEnd& end) {
        if (end.result) result = *end.result;
    });
    for (int frame = 0; frame < limit && gc && watch && !result; ++frame) engine::App::Frame(kFrameStep);
    GameController::runEnded.RemoveListener(heard);
    // If no result was announced, the controller's current standing is taken, provided it still
    // exists.
    if (!result && gc) result = gc->CurrentResult(false, false);
    if (result && watch) {
        run.finished = result->finished;
        run.failed = result->failed;
        run.notes = result->notesTotal;
        run.caught = watch->caught;
        run.livesLost = result->startLives - result->livesLeft;
    }
    engine::Log::SetConsoleEnabled(true);
    return run;
}

void FindFeelWindow(FeelCurve& curve) {
    curve.windowFromMs.reset();
    curve.windowToMs.reset();
    size_t bestFrom = 0, bestLength = 0;
    for (size_t i = 0; i < curve.runs.size();) {
        if (!curve.runs[i].AllCaught()) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < curve.runs.size() && curve.runs[j].AllCaught()) ++j;
        // Only a strictly longer stretch replaces the best, so the first of two equal ones wins.
        // With clean runs at -10, 0 and 10 ms and misses on both sides, the window is -10 to 10.
        if (j - i > bestLength) bestFrom = i, bestLength = j - i;
        i = j;
    }
    if (bestLength == 0) return;
    curve.windowFromMs = curve.runs[bestFrom].offsetMs;
    curve.windowToMs = curve.runs[bestFrom + bestLength - 1].offsetMs;
}

FeelCurve SweepFeel(const std::shared_ptr<SongInfo>& song, GameController::GAME_DIFFICULT difficulty,
                    const FeelSweep& sweep, void (*progress)(const FeelRun&)) {
    FeelCurve curve;
    // The step is at least 1 ms so that the loop always advances. The end is included only when a
    // step lands on it: -10 to 10 by 8 plays -10, -2 and 6.
    for (int offset = sweep.fromMs; offset <= sweep.toMs; offset += std::max(1, sweep.stepMs)) {
        curve.runs.push_back(PlayFeelRun(song, difficulty, offset, sweep));
        if (progress) progress(curve.runs.back());
    }
    FindFeelWindow(curve);
    return curve;
}
