// The analysis of a recording, the import's own: a generated four-minute song (a tune
// over a band with tempo changes, GeneratedSongs.h) rendered with FluidSynth as the bake
// renders stems, then analysed on one thread. "x_real_time" is seconds of music
// analysed per second; the aim is 50 or more.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "GeneratedSongs.h"
#include "engine/analysis/Analysis.h"
#include "engine/audio/Baker.h"
#include "engine/audio/Bank.h"

static void BM_AnalyseFourMinutes(benchmark::State& state) {
    const std::filesystem::path mid =
        std::filesystem::temp_directory_path() / ("velmora-bench-analysis-" + std::to_string(getpid()) + ".mid");
    const std::vector<uint8_t> bytes = MakeSong({.seconds = 240, .tempoChanges = true});
    std::ofstream(mid, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    std::vector<float> stereo;
    std::string error;
    const bool ok = engine::RenderMidiFile(mid.string(), "/usr/share/sounds/sf2/FluidR3_GM.sf2", &stereo, &error);
    std::filesystem::remove(mid);
    if (!ok) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    const double seconds = static_cast<double>(mono.size()) / engine::kStemSampleRate;
    size_t onsets = 0;
    for (auto _ : state) {
        const engine::analysis::MusicAnalysis a =
            engine::analysis::Analyze(mono.data(), static_cast<std::int64_t>(mono.size()), engine::kStemSampleRate);
        onsets = a.onsets.size();
        benchmark::DoNotOptimize(a);
    }
    state.counters["music_seconds"] = seconds;
    state.counters["onsets"] = static_cast<double>(onsets);
    state.counters["x_real_time"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyseFourMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();
