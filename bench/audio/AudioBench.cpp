// The mixer's cost per second of audio, the clock read, and baking against real time.
//   bench_audio --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include "BenchKit.h"

#include <cstdlib>
#include <random>

#include "AudioTestKit.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Baker.h"
#include "engine/audio/Bank.h"
#include "engine/audio/Limiter.h"
#include "engine/core/Log.h"
#include "engine/midi/MidiWriter.h"

using namespace audiotest;

namespace {

// Each event is 20 s long with no tail, the length of the stems the benchmark writes for it. The
// music's gains come to 0.8 for intensity and 1 * 1 for melody, so no layer is turned down to
// silence.
const char* kBank = R"(
global melody = 1
[event:/music/song]
length = 20
tail = 0
param intensity = 0.8
param melody = 1
stem base = arrangement song base
stem intensity = arrangement song intensity
stem melody = arrangement song melody
gain intensity = intensity
gain melody = melody * global:melody
[event:/sfx/a]
length = 20
tail = 0
stem main = notes
note main = 0 1 60 100 0
[event:/sfx/b]
length = 20
tail = 0
stem main = notes
note main = 0 1 60 100 0
[event:/sfx/c]
length = 20
tail = 0
stem main = notes
note main = 0 1 60 100 0
[event:/sfx/d]
length = 20
tail = 0
stem main = notes
note main = 0 1 60 100 0
)";

// The generator sits behind a shared pointer, so copies of the returned function carry on one
// sequence instead of each repeating it. The frame index is ignored: a value depends on the order
// of calls, not on the position asked for.
std::function<float(long)> Noise(unsigned seed) {
    auto rng = std::make_shared<std::minstd_rand>(seed);
    return [rng](long) { return std::uniform_real_distribution<float>(-0.2f, 0.2f)(*rng); };
}

// Three music stems at pitch 1.3 and four sound effects, all sounding at once.
void BM_MixThreeStemsAndFourEffects(benchmark::State& state) {
    engine::Log::SetConsoleEnabled(false);
    AudioRig rig(kBank);
    unsigned seed = 1;
    // The paths repeat the bank's event paths and stem names, and seeds 1 to 7 give each stem its
    // own noise.
    for (const char* stem : {"music/song/base.wav", "music/song/intensity.wav", "music/song/melody.wav",
                             "sfx/a/main.wav", "sfx/b/main.wav", "sfx/c/main.wav", "sfx/d/main.wav"})
        rig.Stem(stem, 20, Noise(seed++));
    rig.Start(false);
    engine::EventInstance music = engine::Audio::CreateInstance("event:/music/song");
    music.SetPitch(1.3f);
    std::vector<engine::EventInstance> sfx;
    for (const char* path : {"event:/sfx/a", "event:/sfx/b", "event:/sfx/c", "event:/sfx/d"})
        sfx.push_back(engine::Audio::CreateInstance(path));
    auto startAll = [&] {
        music.Start();
        for (auto& e : sfx) e.Start();
    };
    startAll();
    engine::Audio::Update(0.5f);  // pages read in, gains settled
    constexpr float kStep = 0.1f;
    for (auto _ : state) {
        engine::Audio::Update(kStep);
        int ms = 0;
        music.GetTimelinePosition(&ms);
        // Restarting at 15 s, short of the 20 s length, keeps the voices from running out while
        // the clock is on. The restart and its first 10 ms of mixing are left out of the timing.
        if (ms > 15000) {
            state.PauseTiming();
            startAll();
            engine::Audio::Update(0.01f);
            state.ResumeTiming();
        }
    }
    // Total audio mixed in the timed steps: 1,000 iterations of 0.1 s give 100.
    state.counters["audio_s"] = benchmark::Counter(kStep * state.iterations());
    // Processor time per second of audio: the inverse of how much faster than real time.
    state.counters["x_realtime"] = benchmark::Counter(kStep * state.iterations(), benchmark::Counter::kIsRate);
    engine::Audio::Shutdown();
    engine::Log::SetConsoleEnabled(true);
}
BENCHMARK(BM_MixThreeStemsAndFourEffects)->Unit(benchmark::kMicrosecond);

// The clock read the spawner makes twice a frame, on the device path (interpolated
// between callbacks) and on the null device.
void GetTimeBench(benchmark::State& state, engine::AudioOutput output) {
    engine::Log::SetConsoleEnabled(false);
    // SDL's dummy driver lets the device path run on a machine without a sound card. It has to be
    // set before Init, which is given the output to open.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioRig rig("[event:/music/song]\nlength = 600\ntail = 0\nstem base = arrangement song base\n");
    engine::AudioConfig config;
    config.output = output;
    config.bankDir = rig.banks().string();
    config.stemDir = rig.stems().string();
    engine::Audio::Init(config);
    engine::EventInstance music = engine::Audio::CreateInstance("event:/music/song");
    music.Start();
    engine::Audio::Update(0.1f);
    int ms = 0;
    for (auto _ : state) {
        music.GetTimelinePosition(&ms);
        benchmark::DoNotOptimize(ms);
    }
    engine::Audio::Shutdown();
    engine::Log::SetConsoleEnabled(true);
}
void BM_GetTimeDevice(benchmark::State& state) { GetTimeBench(state, engine::AudioOutput::Device); }
void BM_GetTimeNull(benchmark::State& state) { GetTimeBench(state, engine::AudioOutput::Null); }
BENCHMARK(BM_GetTimeDevice);
BENCHMARK(BM_GetTimeNull);

// The bake's limiter over a song's length of full mix: three minutes of stereo, a tone
// and noise whose louder bars push their peaks over the ceiling now and then.
void BM_LimitSongLengthMix(benchmark::State& state) {
    // 180 s at 48,000 frames per second is 8,640,000 frames, or 17,280,000 interleaved samples.
    constexpr long kFrames = 180L * 48000;
    std::vector<float> song(static_cast<size_t>(kFrames) * 2);
    // The fixed seed gives every run the same mix, which keeps active_share comparable between
    // runs.
    std::minstd_rand rng(7);
    std::uniform_real_distribution<float> noise(-0.15f, 0.15f);
    for (long i = 0; i < kFrames; ++i) {
        // 96,000 frames are two seconds, so the bars from 6 to 8 s, 14 to 16 s and so on are the
        // louder ones. Tone and noise together reach at most 0.55 in an ordinary bar and 0.88 in a
        // loud one.
        const float bar = (i / 96000) % 4 == 3 ? 1.6f : 1.0f;  // every fourth two-second bar louder
        const float tone = 0.4f * static_cast<float>(std::sin(2 * M_PI * 110 * i / 48000.0));
        song[static_cast<size_t>(2 * i)] = bar * (tone + noise(rng));
        song[static_cast<size_t>(2 * i + 1)] = bar * (tone + noise(rng));
    }
    engine::LimiterSettings settings;
    settings.ceilingDb = -1.1;
    std::vector<float> work(song.size());
    engine::LimiterStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        // The limiter overwrites its buffer, so each pass needs the untouched mix back; otherwise
        // the second pass would measure audio already limited. The copy is untimed.
        work = song;
        state.ResumeTiming();
        stats = engine::LimitInPlace(work.data(), kFrames, settings);
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["active_share"] = stats.ActiveShare();
    state.counters["x_realtime"] = benchmark::Counter(180.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LimitSongLengthMix)->Unit(benchmark::kMillisecond);

// Only events whose path begins with event:/music/ count. Sound effects in the same banks add to
// the time of a bake but not to the song seconds it is credited with.
double MusicSeconds(const std::string& bankDir) {
    double total = 0;
    engine::BankSet set = engine::LoadBanks(bankDir);
    for (const auto& e : set.events)
        if (e.path.rfind("event:/music/", 0) == 0) total += e.TotalSeconds();
    return total;
}

// The caller supplies the bank and arrangement folders; the stem folder, force and progress are
// overridden here. Stems go to a temporary folder, so a bench never writes into a real cache.
void BakeBench(benchmark::State& state, const engine::BakeOptions& base) {
    engine::Log::SetConsoleEnabled(false);
    TempDir cache;
    engine::BakeOptions options = base;
    options.stemDir = cache.path().string();
    // All iterations share one stem folder, so each must bake again rather than settle for the
    // stems the one before left there.
    options.force = true;
    options.progress = nullptr;
    double songs = MusicSeconds(options.bankDir);
    engine::BakeReport report;
    for (auto _ : state) {
        if (!engine::Bake(options, &report)) state.SkipWithError("the bake failed");
    }
    // Song time baked per second of wall time (three stems a song).
    state.counters["song_s"] = songs;
    // The rate is per wall second only because both registrations ask for UseRealTime; without
    // that the library would divide by processor time.
    state.counters["x_realtime"] = benchmark::Counter(songs * state.iterations(), benchmark::Counter::kIsRate);
    engine::Log::SetConsoleEnabled(true);
}

// A one-minute song of five tracks in three layers.
void BM_BakeTestSong(benchmark::State& state) {
    TempDir dir;
    WriteText(dir.path() / "audio/test.bank",
              "[event:/music/test]\nlength = 60\ntail = 2\nstem base = arrangement test base\n"
              "stem intensity = arrangement test intensity\nstem melody = arrangement test melody\n");
    engine::MidiWriter w;
    w.Tempo(0, 120);
    const int q = w.TicksPerQuarter();
    // The first word of each track name is the layer that a stem line of the bank asks for: base,
    // intensity or melody.
    int drums = w.AddTrack("base drums"), bass = w.AddTrack("base bass"), pad = w.AddTrack("intensity pad"),
        arp = w.AddTrack("intensity arp"), lead = w.AddTrack("melody lead");
    // The drums get no program: they play on channel 9 counted from 0, General MIDI's percussion
    // channel.
    w.ProgramChange(bass, 0, 1, 33);
    w.ProgramChange(pad, 0, 2, 89);
    w.ProgramChange(arp, 0, 3, 4);
    w.ProgramChange(lead, 0, 4, 73);
    // 120 beats at 120 per minute fill the 60 s the bank declares, so the two must change
    // together.
    for (int beat = 0; beat < 120; ++beat) {
        w.Note(drums, beat * q, 9, beat % 2 ? 38 : 36, 110, q / 2);
        w.Note(drums, beat * q, 9, 42, 80, q / 4);
        // The bass moves every eight beats through 36, 38, 40 and 42, then starts over: beat 17
        // gives 17 / 8 % 4 = 2, so note 40.
        w.Note(bass, beat * q, 1, 36 + (beat / 8 % 4) * 2, 100, q);
        if (beat % 4 == 0) {
            for (int k : {0, 4, 7}) w.Note(pad, beat * q, 2, 60 + k, 70, 4 * q);
        }
        // Four notes a beat, 72, 75, 78 and 81. Multiplying by s before dividing keeps rounding
        // from adding up should q not divide by 4.
        for (int s = 0; s < 4; ++s) w.Note(arp, beat * q + s * q / 4, 3, 72 + s * 3, 80, q / 4);
        w.Note(lead, beat * q, 4, 76 + (beat % 5), 100, q / 2);
    }
    std::string error;
    fs::create_directories(dir.path() / "arrangements");
    w.Save((dir.path() / "arrangements/test.mid").string(), &error);
    // The temporary folder must outlive the bake, which reads the bank and the MIDI file from it;
    // it does, as BakeBench returns before dir is destroyed.
    engine::BakeOptions options;
    options.bankDir = (dir.path() / "audio").string();
    options.arrangementDir = (dir.path() / "arrangements").string();
    BakeBench(state, options);
}
BENCHMARK(BM_BakeTestSong)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(benchkit::Iterations<3>);

// Every song that ships, with their sound effects.
void BM_BakeShippedSongs(benchmark::State& state) {
    engine::BakeOptions options;
    options.bankDir = std::string(VELMORA_ASSETS_DIR) + "/audio";
    options.arrangementDir = std::string(VELMORA_ASSETS_DIR) + "/arrangements";
    BakeBench(state, options);
}
// One iteration bakes the whole set once, so the time reported is a single sample, not an average.
BENCHMARK(BM_BakeShippedSongs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
