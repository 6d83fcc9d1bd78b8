// Charting a 4-minute file of 16 tracks: the melody choice and all six charts, checks
// included, from a parsed file (the bake is not part of it). Aim: under 50 ms.
// Importing a 4-minute MP3 whole (below).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "GeneratedSongs.h"
#include "engine/audio/Baker.h"
#include "engine/midi/MidiFile.h"
#include "importer/Charter.h"
#include "importer/SongImport.h"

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

// A four-minute MP3 made a song, the whole import as `velmora import` runs it: decoding,
// resampling, analysis, charts, levelling and the three stems written. Aim: under 10 s.
static void BM_ImportFourMinuteMp3(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velmora-bench-mp3-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<uint8_t> bytes = MakeSong({.seconds = 240, .tempoChanges = true});
    std::ofstream(dir / "song.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    std::vector<float> stereo;
    std::string error;
    if (!engine::RenderMidiFile((dir / "song.mid").string(), "/usr/share/sounds/sf2/FluidR3_GM.sf2", &stereo, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // 44.1 kHz, as most MP3s are, so the resampler works too.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* f = sf_open((dir / "Four Minutes.mp3").string().c_str(), SFM_WRITE, &info);
    std::vector<float> at44(static_cast<size_t>(stereo.size() / 2 * 44100 / 48000) * 2);
    for (size_t i = 0; i < at44.size() / 2; ++i)
        for (int c = 0; c < 2; ++c) at44[2 * i + c] = stereo[2 * (i * 48000 / 44100) + c];
    sf_writef_float(f, at44.data(), static_cast<sf_count_t>(at44.size() / 2));
    sf_close(f);
    for (auto _ : state) {
        importer::ImportOptions o;
        o.file = (dir / "Four Minutes.mp3").string();
        o.songsDir = dir / "songs";
        o.force = true;
        o.progress = nullptr;
        const importer::ImportResult r = importer::ImportSong(o);
        benchmark::DoNotOptimize(r);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ImportFourMinuteMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
