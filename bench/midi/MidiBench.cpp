// Reading a chart of 10,000 notes: the run's start reads two such files at most.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "MidiBytes.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/midi/MidiFile.h"
#include "game/chart/ChartLoader.h"
#include "game/chart/SongInfo.h"

namespace {

// A chart-like format 1 file: a tempo track with a change every 64 notes and one
// track of 10,000 notes cycling through the chart's pitches, with running status.
midibytes::Bytes TenThousandNoteChart() {
    midibytes::Track tempo;
    for (int i = 0; i < 10000 / 64; ++i) tempo.Tempo(i == 0 ? 0 : 64 * 120, 400000 + (i % 7) * 25000);
    tempo.End();
    midibytes::Track notes;
    notes.Name("chart");
    const int pitches[] = {61, 60, 59, 60, 61, 64, 59, 62};
    notes.Event(0, {0x90, 61, 100});
    notes.Event(60, {61, 0});
    for (int i = 1; i < 10000; ++i) {
        int pitch = pitches[i % 8];
        notes.Event(60, {std::uint8_t(pitch), 100});
        notes.Event(60, {std::uint8_t(pitch), 0});
    }
    notes.End();
    return midibytes::File(1, 480, {tempo, notes});
}

void BM_ParseChart(benchmark::State& state) {
    midibytes::Bytes bytes = TenThousandNoteChart();
    engine::MidiFile file;
    for (auto _ : state) {
        bool ok = file.Parse(bytes, "chart.mid");
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(file.Notes().data());
    }
    if (file.Notes().size() != 10000) state.SkipWithError("wrong note count");
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ParseChart)->Unit(benchmark::kMicrosecond);

// The same from disk with a fresh reader each time, as a run start does it.
void BM_LoadChartFile(benchmark::State& state) {
    midibytes::Bytes bytes = TenThousandNoteChart();
    auto path = std::filesystem::temp_directory_path() / "velmora_bench_chart.mid";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (auto _ : state) {
        engine::MidiFile file;
        bool ok = file.Load(path.string());
        benchmark::DoNotOptimize(ok);
        if (file.Notes().size() != 10000) state.SkipWithError("wrong note count");
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LoadChartFile)->Unit(benchmark::kMicrosecond);

// What a run start does with a notes chart of 10,000 notes: read the file, then turn
// every note into a time on the music clock (through its text form) and a layer.
void BM_LoadNotesChart(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / "velmora_bench_assets";
    fs::create_directories(root / "midi");
    midibytes::Bytes bytes = TenThousandNoteChart();
    std::ofstream(root / "midi" / "chart.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    fs::path oldRoot = engine::Assets::Root();
    engine::Assets::SetRoot(root);
    engine::Log::SetConsoleEnabled(false);

    auto song = std::make_shared<SongInfo>();
    song->songName = "bench";
    song->songDuration = 1000.0f;
    song->midiFileEasy = "chart.mid";
    song->totalNotesEasy = 7500;  // the chart's B, C and C# notes
    std::size_t loaded = 0;
    for (auto _ : state) {
        SongChart chart;
        std::string error;
        ChartLoader::ReadNotes(ChartLoader::ChartPath(*song, song->midiFileEasy), *song, GAME_DIFFICULT::EASY,
                               chart.notesTime, chart.notesLayers, chart.group, chart.notesCorrection, error);
        loaded = chart.notesTime.size();
        benchmark::DoNotOptimize(loaded);
    }
    if (loaded != 7500) state.SkipWithError("wrong note count");
    engine::Log::SetConsoleEnabled(true);
    engine::Assets::SetRoot(oldRoot);
    fs::remove_all(root);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LoadNotesChart)->Unit(benchmark::kMicrosecond);

}  // namespace
