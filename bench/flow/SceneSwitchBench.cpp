// The scene switch from the tap on the main menu's Play button to the run's first
// frame, through the loading screen, with the shipped song whose hard chart is the
// largest (the most to load) chosen in the menu.
// The loading screen must be on screen within one frame of the tap and the run's
// first frame must come under a second after it. Headless frames at 60 per second:
// "felt_ms" counts each frame as the longer of its 16.7 ms and its processor time,
// which is what a player waits; the benchmark's own time is the processor time of
// every frame of the switch. Two cases: the player touches the prompt on the first
// frame it shows, and a target that asks for no touch.
// Build with -DCMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include "BenchKit.h"

#include <algorithm>
#include <chrono>

#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"
#include "game/chart/SongRegistry.h"
#include "game/core/GameController.h"
#include "game/flow/LoadingController.h"
#include "game/menus/MainMenu.h"
#include "game/scenes/GameScenes.h"
#include "game/scenes/LoadingScene.h"
#include "game/values/GameVariables.h"

namespace {

constexpr float kStep = 1.0f / 60;

void SetUpGame() {
    engine::App::ResetForTests();
    engine::ResetStatics();
    engine::Log::SetConsoleEnabled(false);
    engine::Prefs::OpenInMemory();
    engine::Assets::SetRoot(VELMORA_ASSETS_DIR);
    SongRegistry::ResetForTests();
    engine::Audio::Shutdown();
    engine::AudioConfig config;
    config.output = engine::AudioOutput::Null;
    config.bankDir = std::string(VELMORA_ASSETS_DIR) + "/audio";
    engine::Audio::Init(config);
    engine::Audio::AttachToFrameLoop();
    engine::Input::Install();
    engine::Input::SetScreenSize(1280, 720);
    RegisterGameScenes();
}

void BM_TapOnPlayToTheRunsFirstFrame(benchmark::State& state) {
    const bool touch = state.range(0) != 0;
    SetUpGame();
    if (!SongRegistry::Find("mountainking")) {
        state.SkipWithError("the shipped song mountainking is missing");
        return;
    }
    LoadingSceneData::clickToContinue = touch;
    int toLoading = 0, toRun = 0;
    double felt = 0, slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::SceneManager::LoadScene("MainMenu");  // where the tap comes from
        engine::SceneManager::ProcessEndOfFrame();
        engine::App::Frame(kStep);
        MainMenu* menu = engine::SceneManager::ActiveScene()->FindObjectOfType<MainMenu>();
        engine::Object* play = engine::SceneManager::ActiveScene()->Find("Play button");
        if (!menu || !play) {
            state.SkipWithError("the main menu has no Play button");
            break;
        }
        // The song and difficulty as the details panel hands them over.
        menu->songToLoad = SongRegistry::Find("mountainking");
        menu->diffucult = static_cast<int>(GameController::GAME_DIFFICULT::HARD);
        bool started = false;
        engine::Ref<GameController> hooked;
        toLoading = toRun = 0;
        felt = slowest = 0;
        state.ResumeTiming();

        play->GetComponent<engine::Button>()->Invoke();  // the tap, in this frame
        for (int frame = 1; !started && frame < 600; ++frame) {
            const auto t0 = std::chrono::steady_clock::now();
            engine::App::Frame(kStep);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            felt += std::max(1000.0 * kStep, ms);
            slowest = std::max(slowest, ms);
            if (!toLoading && engine::SceneManager::ActiveSceneName() == "LoadingScene") toLoading = frame;
            if (LoadingController* lc = engine::SceneManager::ActiveScene()->FindObjectOfType<LoadingController>();
                lc && lc->txtClickToConitnue && lc->txtClickToConitnue->activeSelf())
                engine::Input::FeedTouch(0, engine::TouchPhase::Began, 640, 360);  // at once
            else
                engine::Input::ReleaseAll();
            GameController* gc = GameController::instance.get();
            if (gc && !hooked) {
                hooked = gc;
                gc->onStart.AddListener([&] { started = true; });
            }
            toRun = frame;
        }
        if (!started) state.SkipWithError("the run never started");
        GameController* gc = GameController::instance.get();
        // The chart's size is the song definition's, so a rewritten song cannot stop the
        // benchmark again.
        const auto song = SongRegistry::Find("mountainking");
        if (started && (!gc || gc->song != song || gc->difficult != GameController::GAME_DIFFICULT::HARD ||
                        gc->NoteTotal() != song->totalNotesHard))
            state.SkipWithError("the run is not the hard chart of mountainking");
    }
    state.counters["frames_to_loading_screen"] = toLoading;
    state.counters["frames_to_run"] = toRun;
    state.counters["felt_ms"] = felt;
    state.counters["slowest_frame_ms"] = slowest;
    engine::App::ResetForTests();
    engine::Audio::Shutdown();
    engine::Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_TapOnPlayToTheRunsFirstFrame)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("touch")
    ->Unit(benchmark::kMillisecond)
    ->Apply(benchkit::AtLeastSeconds<2>);

}  // namespace
