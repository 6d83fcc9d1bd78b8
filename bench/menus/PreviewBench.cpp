// The main menu's preview: from the tap on a card's preview button to the first sound.
// The menu is the real one over the shipped songs and their baked stems, with the null
// audio device keeping what it renders. Each iteration taps the next card's preview
// (stopping the one before, as a player does) and advances the audio a millisecond at
// a time until a sample is heard. Reported:
//   start_call_us    processor time of the tap's work (stop the others, start, seek)
//   to_sound_ms      audio time from the start to the first sample heard, worst case
//   tap_to_ear_ms    the worst a player waits on a device: a whole frame of 60 per
//                    second before the tap is read, the slowest tap's work, to_sound_ms,
//                    and the device's buffer of 512 frames at 48 kHz (10.7 ms)
// Build with -DCMAKE_BUILD_TYPE=Release; run from the build tree after `velmora bake`.
#include <benchmark/benchmark.h>

#include "BenchKit.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Ui.h"
#include "game/chart/SongRegistry.h"
#include "game/menus/SongCard.h"
#include "game/menus/SongsCardController.h"
#include "game/scenes/GameScenes.h"

namespace {

constexpr float kFrameMs = 1000.0f / 60;
constexpr float kDeviceBufferMs = 512 * 1000.0f / 48000;

bool Heard(size_t from) {
    const auto out = engine::Audio::CapturedOutput();
    for (size_t i = from; i < out.size(); ++i)
        if (std::fabs(out[i]) > 1e-4f) return true;
    return false;
}

void BM_PreviewTapToFirstSound(benchmark::State& state) {
    engine::App::ResetForTests();
    engine::Log::SetConsoleEnabled(false);
    engine::Prefs::OpenInMemory();
    engine::Assets::SetRoot(VELMORA_ASSETS_DIR);
    SongRegistry::ResetForTests();
    engine::Audio::Shutdown();
    engine::AudioConfig config;
    config.output = engine::AudioOutput::Null;
    config.bankDir = std::string(VELMORA_ASSETS_DIR) + "/audio";
    config.captureNullOutput = true;
    engine::Audio::Init(config);
    engine::Audio::AttachToFrameLoop();
    engine::Input::Install();
    engine::Input::SetScreenSize(1280, 720);
    RegisterGameScenes();
    engine::SceneManager::LoadScene("MainMenu");
    engine::SceneManager::ProcessEndOfFrame();
    engine::App::Frame(1 / 60.0f);
    SongsCardController* list = SongsCardController::instance.get();
    if (!list || list->allSongs.empty()) {
        state.SkipWithError("no songs in the shipped assets");
        return;
    }
    double worstStartUs = 0, worstToSound = 0, sumToSound = 0;
    int n = 0, silent = 0;
    for (auto _ : state) {
        SongCard* card = list->allSongs[static_cast<size_t>(n) % list->allSongs.size()]->card.get();
        engine::Audio::ClearCapturedOutput();
        const auto t0 = std::chrono::steady_clock::now();
        card->StartPreview();
        const double startUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        int ms = 0;
        size_t seen = 0;
        for (; ms < 500; ++ms) {
            engine::Audio::Update(0.001f);
            if (Heard(seen)) break;
            seen = engine::Audio::CapturedOutput().size();
        }
        if (ms >= 500) ++silent;
        worstStartUs = std::max(worstStartUs, startUs);
        worstToSound = std::max(worstToSound, static_cast<double>(ms + 1));
        sumToSound += ms + 1;
        ++n;
    }
    state.counters["start_call_us"] = worstStartUs;
    state.counters["to_sound_ms"] = worstToSound;
    state.counters["to_sound_ms_mean"] = sumToSound / std::max(1, n);
    state.counters["tap_to_ear_ms"] = kFrameMs + worstStartUs / 1000 + worstToSound + kDeviceBufferMs;
    state.counters["silent_previews"] = silent;
    engine::App::ResetForTests();
    engine::Audio::Shutdown();
}
BENCHMARK(BM_PreviewTapToFirstSound)->Apply(benchkit::Iterations<60>)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
