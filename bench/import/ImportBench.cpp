// Charting a 4-minute file of 16 tracks: the melody choice and all six charts, checks
// included, from a parsed file (the bake is not part of it). Aim: under 50 ms.
#include <benchmark/benchmark.h>

#include "GeneratedSongs.h"
#include "engine/midi/MidiFile.h"
#include "importer/Charter.h"

static void BM_ChartFourMinutesSixteenTracks(benchmark::State& state) {
    const std::vector<uint8_t> bytes = MakeSong({.seconds = 240, .tempoChanges = true, .extraTracks = 12});
    engine::MidiFile midi;
    if (!midi.Parse(bytes, "bench.mid")) {
        state.SkipWithError(midi.Error().Message().c_str());
        return;
    }
    size_t notes = 0;
    for (auto _ : state) {
        importer::ChartSet set = importer::ChartSong(midi);
        notes = set.charts[2].noteMs.size();
        benchmark::DoNotOptimize(set);
    }
    state.counters["tracks"] = static_cast<double>(midi.Tracks().size() - 1);
    state.counters["file_notes"] = static_cast<double>(midi.Notes().size());
    state.counters["hard_notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_ChartFourMinutesSixteenTracks)->Unit(benchmark::kMillisecond);
