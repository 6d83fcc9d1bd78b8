// The feel of every shipped chart: the whole sweep of press offsets (-400 to +150 ms in
// steps of 10 ms) per chart, which must catch every note from -250 to +50 ms, and
// presses aimed 100 ms early with 60 ms of uniform jitter over 8 seeds, which must
// catch at least 99% of the notes and fail no run. A chart that misses either is
// reported as an error. Counters: the widest window with every note caught, and the
// worst jittered share. Build with -DCMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "game/chart/SongRegistry.h"
#include "game/feel/Feel.h"
#include "game/values/RunTypes.h"

namespace {

constexpr int kWindowFromMs = -250, kWindowToMs = 50;
constexpr int kAimMs = -100, kJitterMs = 60, kSeeds = 8;
constexpr double kJitteredShare = 0.99;

const char* Assets() {
    const char* a = std::getenv("VELMORA_ASSETS");
    return a && *a ? a : VELMORA_ASSETS_DIR;
}

void BM_FeelSweep(benchmark::State& state, const char* songId, GAME_DIFFICULT difficulty) {
    std::string error;
    if (!StartFeelWorld(Assets(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto song = SongRegistry::Find(songId);
    if (!song) {
        StopFeelWorld();
        state.SkipWithError("no such song");
        return;
    }
    FeelCurve curve;
    double worstShare = 1;
    int failedRuns = 0;
    for (auto _ : state) {
        curve = SweepFeel(song, difficulty, FeelSweep{});
        worstShare = 1;
        failedRuns = 0;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            FeelSweep jittered;
            jittered.jitterMs = kJitterMs;
            jittered.seed = static_cast<uint64_t>(seed);
            const FeelRun run = PlayFeelRun(song, difficulty, kAimMs, jittered);
            worstShare = std::min(worstShare, run.notes ? static_cast<double>(run.caught) / run.notes : 0.0);
            failedRuns += run.failed ? 1 : 0;
        }
    }
    StopFeelWorld();
    state.counters["window_from_ms"] = curve.windowFromMs.value_or(0);
    state.counters["window_to_ms"] = curve.windowToMs.value_or(0);
    state.counters["jittered_worst_share"] = worstShare;
    state.counters["jittered_failed_runs"] = failedRuns;
    if (!curve.windowFromMs || *curve.windowFromMs > kWindowFromMs || *curve.windowToMs < kWindowToMs)
        state.SkipWithError("a press within -250..+50 ms of a note misses it");
    else if (worstShare < kJitteredShare || failedRuns > 0)
        state.SkipWithError("presses aimed at -100 ms with 60 ms of jitter catch under 99% or fail a run");
}

const int kRegistered = [] {
    for (const char* song : {"cancan", "drunkensailor", "furelise", "greensleeves", "mountainking", "odetojoy"})
        for (const DifficultyWords& d : kDifficulties)
            benchmark::RegisterBenchmark(("BM_FeelSweep/" + std::string(song) + "/" + std::string(d.id)).c_str(),
                                         BM_FeelSweep, song, d.difficulty)
                ->Unit(benchmark::kSecond)
                ->Iterations(1);
    return 0;
}();

}  // namespace
