// velmora-measure-analysis: how well the audio analysis hears what a song does. Every
// song of the test set (the shipped arrangements and the songs of TestSongs.h) is
// rendered with FluidSynth as the bake renders stems; the analysis runs on the
// rendering, and its onsets are scored against the notes' onsets (F-measure within
// 50 ms) and its beats against the MIDI beat grid (within 70 ms). With --aubio, Debian's
// aubio-tools are run on the same renderings and scored the same way, in the same run.
// --goal makes the exit status 1 when a song misses onset F 0.85 or beat F 0.80;
// --beside-aubio when ours scores under aubio's on any song.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/analysis/Analysis.h"
#include "engine/audio/Baker.h"
#include "engine/audio/Bank.h"
#include "engine/audio/Wav.h"
#include "engine/core/Options.h"
#include "engine/midi/MidiFile.h"
#include "measure/Score.h"
#include "measure/TestSongs.h"

namespace fs = std::filesystem;

namespace {

constexpr double kOnsetTolerance = 0.05;
constexpr double kBeatTolerance = 0.07;
// The --goal help text in main spells out 0.85 and 0.80 itself, so a change to these two needs the
// same change there.
constexpr double kOnsetGoal = 0.85;
constexpr double kBeatGoal = 0.80;
// aubio's onset methods measured: each scored alone, and their mean per song.
const char* const kAubioMethods[] = {"hfc", "complex", "specflux", "mkl", "energy"};
// Sizes the arrays in Result and bounds the loops over methods. The report's heading in main still
// names five entries by index, so a method added to or taken from the list means editing that
// printf as well.
constexpr int kMethods = sizeof kAubioMethods / sizeof kAubioMethods[0];

// One entry of the test set. The name is more than a label: Measure builds the dump file's and the
// WAV's names from it, and --only searches it, so two songs of one name would write to the same
// files.
struct Song {
    std::string name, what;
    fs::path midiPath;
};

// What Measure hands back for one song. A non-empty error means the scores may be unset or
// partial; main then prints only the error, leaves the song out of the means and exits with 1.
struct Result {
    std::string error;
    double seconds = 0, analysisSeconds = 0;
    measure::FScore onsets, beats;
    double meanOffsetMs = 0;  // matched onsets, detected minus true
    double tempoLow = 0, tempoHigh = 0;
    measure::FScore aubioOnsets[kMethods], aubioBeats;
    bool aubio = false;
};

// Runs a shell command and collects the number at the start of each line it prints, in the order
// printed. The flag reports whether the command could be started and ended with status 0; the
// times read so far are returned either way.
std::vector<double> RunTimes(const std::string& command, bool* ok) {
    std::vector<double> out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        *ok = false;
        return out;
    }
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        char* end = nullptr;
        const double t = std::strtod(line, &end);
        // strtod leaves end at the start of the line when it finds no number there, so a blank
        // line or a message is skipped rather than read as time 0.
        if (end != line) out.push_back(t);
    }
    *ok = ::pclose(p) == 0;
    return out;
}

// Renders one song, analyses the rendering and scores it against the truth read from the same MIDI
// file. Several threads run this at once on different songs, so it writes only to its own Result
// and to files carrying the song's name. A failure to load, render or write the WAV returns early
// with error set.
Result Measure(const Song& song, const std::string& soundfont, const fs::path& work, bool aubio,
               const engine::analysis::AnalysisSettings& settings, const std::string& dump, double merge) {
    Result r;
    engine::MidiFile midi;
    if (!midi.Load(song.midiPath.string())) {
        r.error = midi.Error().Message();
        return r;
    }
    std::vector<float> stereo;
    if (!engine::RenderMidiFile(song.midiPath.string(), soundfont, &stereo, &r.error)) return r;
    const std::int64_t frames = static_cast<std::int64_t>(stereo.size() / 2);
    std::vector<float> mono(static_cast<size_t>(frames));
    // The samples are interleaved left and right, so frame i sits at 2i and 2i + 1. Halving the
    // sum keeps the mix within the range of the two channels.
    for (std::int64_t i = 0; i < frames; ++i) mono[static_cast<size_t>(i)] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    r.seconds = static_cast<double>(frames) / engine::kStemSampleRate;

    // Only the call to Analyze is timed. Loading and rendering stay outside, so the speed in the
    // report is that of the analysis alone.
    const auto started = std::chrono::steady_clock::now();
    const engine::analysis::MusicAnalysis a =
        engine::analysis::Analyze(mono.data(), frames, engine::kStemSampleRate, settings);
    r.analysisSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const std::vector<double> trueOnsets = measure::TrueOnsets(midi, merge), trueBeats = measure::TrueBeats(midi);
    // Onsets are accepted from a second before the audio to a second after it, so no detection
    // inside the recording is dropped. Beats get a narrower window below: the truth ends at the
    // last note, and beats tracked through the ringing tail would otherwise count as false. With
    // true beats from 0.5 to 60 s, detections from 0.43 to 60.07 s count.
    const double onsetFrom = -1, onsetTo = r.seconds + 1;
    const double beatFrom = trueBeats.empty() ? 0 : trueBeats.front() - kBeatTolerance;
    const double beatTo = trueBeats.empty() ? 0 : trueBeats.back() + kBeatTolerance;
    std::vector<double> onsets, beats;
    for (const auto& o : a.onsets) onsets.push_back(o.time);
    for (const auto& b : a.beats) beats.push_back(b.time);
    r.onsets = measure::Match(trueOnsets, onsets, kOnsetTolerance, onsetFrom, onsetTo);
    r.beats = measure::Match(trueBeats, beats, kBeatTolerance, beatFrom, beatTo);
    {
        double sum = 0;
        int n = 0;
        for (double t : onsets) {
            // Finds the earliest true onset not more than 50 ms before the detection; the test
            // below then rejects one lying more than 50 ms after it. A detection at 1.02 s against
            // a true onset at 1.00 s adds +20 ms, so a positive mean says the analysis hears late.
            // The search needs trueOnsets in ascending order, which TrueOnsets gives.
            auto it = std::lower_bound(trueOnsets.begin(), trueOnsets.end(), t - kOnsetTolerance);
            if (it != trueOnsets.end() && std::fabs(*it - t) <= kOnsetTolerance) {
                sum += t - *it;
                ++n;
            }
        }
        r.meanOffsetMs = n ? 1000 * sum / n : 0;
    }
    // Starts above any real tempo so that the first beat with a period replaces it. A period of
    // 0.5 s gives 60 / 0.5 = 120 beats a minute; beats without a positive period are passed over,
    // which also avoids dividing by zero.
    r.tempoLow = 1e9;
    r.tempoHigh = 0;
    for (const auto& b : a.beats)
        if (b.period > 0) {
            r.tempoLow = std::min(r.tempoLow, 60 / b.period);
            r.tempoHigh = std::max(r.tempoHigh, 60 / b.period);
        }

    // One text line per event: T for a true onset, O for a found one with its strength, B for a
    // true beat, b for a found one. A dump file that cannot be opened is skipped and leaves the
    // scores untouched.
    if (!dump.empty()) {
        std::FILE* f = std::fopen((fs::path(dump) / (song.name + ".txt")).string().c_str(), "w");
        if (f) {
            for (double t : trueOnsets) std::fprintf(f, "T %.4f\n", t);
            for (const auto& o : a.onsets) std::fprintf(f, "O %.4f %.4f\n", o.time, o.strength);
            for (double t : trueBeats) std::fprintf(f, "B %.4f\n", t);
            for (const auto& b : a.beats) std::fprintf(f, "b %.4f\n", b.time);
            std::fclose(f);
        }
    }
    if (aubio) {
        const fs::path wav = work / (song.name + ".wav");
        engine::WavWriter writer;
        std::string error;
        std::vector<float> both(stereo.size());
        // The mono mix goes into both channels, so aubio hears the very signal Analyze was given
        // and the two scores can be compared.
        for (std::int64_t i = 0; i < frames; ++i) both[2 * i] = both[2 * i + 1] = mono[static_cast<size_t>(i)];
        // The order matters: || stops at the first failure, so nothing is written to a file that
        // did not open, and error holds the message of the step that failed.
        if (!writer.Open(wav.string(), engine::kStemSampleRate, &error) || !writer.Write(both.data(), frames, &error) ||
            !writer.Close(&error)) {
            r.error = "cannot write " + wav.string() + ": " + error;
            return r;
        }
        bool ok = true;
        for (int m = 0; m < kMethods; ++m) {
            const std::vector<double> t =
                RunTimes("aubioonset -i '" + wav.string() + "' -O " + kAubioMethods[m] + " 2>/dev/null", &ok);
            r.aubioOnsets[m] = measure::Match(trueOnsets, t, kOnsetTolerance, onsetFrom, onsetTo);
        }
        const std::vector<double> t = RunTimes("aubiotrack -i '" + wav.string() + "' 2>/dev/null", &ok);
        r.aubioBeats = measure::Match(trueBeats, t, kBeatTolerance, beatFrom, beatTo);
        r.aubio = ok;
        if (!ok) r.error = "aubio-tools failed on " + wav.string() + " (apt-get install aubio-tools)";
        fs::remove(wav);
    }
    return r;
}

// A positive number for an option.
engine::OptionTable::Setter Number(double& target) {
    // The setter holds a reference to target, so the variable must outlive the option table's
    // parsing. An empty string returned means the value was taken; any other text is the
    // complaint.
    return [&target](std::string_view v) -> std::string {
        char* end = nullptr;
        const std::string text(v);
        const double x = std::strtod(text.c_str(), &end);
        // Refuses text with no number, text with something after the number ("0.5x"), zero and
        // negatives. Writing !(x > 0) instead of x <= 0 refuses NaN too, since every comparison
        // with NaN is false.
        if (end == text.c_str() || *end != 0 || !(x > 0)) return "takes a number above 0, not \"" + text + "\"";
        target = x;
        return "";
    };
}

}  // namespace

int main(int argc, char** argv) {
    std::string assets = VELMORA_ASSETS_DIR, soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2", work, only, dump;
    bool aubio = false, goal = false, beside = false;
    int jobs = 4;
    // Here -1 means "not given" and leaves the analysis's own default in place below. It cannot be
    // confused with a user's value, because Number refuses anything not above 0. Only merge starts
    // with a value that is used as it stands.
    double merge = 0.03, threshold = -1, bpm = -1, spread = -1, tightness = -1, harmonics = -1, latency = -1;
    engine::OptionTable table("velmora-measure-analysis [options]");
    table.Text("--assets", "DIR", "the asset folder whose arrangements join the test set", assets)
        .Text("--soundfont", "FILE", "the sound font to render with", soundfont)
        .Text("--work", "DIR", "where the test songs' MIDI files (and aubio's audio) go (default: a temporary folder)",
              work)
        .Text("--dump", "DIR", "write each song's true and found onsets and beats to DIR/<song>.txt", dump)
        .Text("--only", "NAME", "measure the songs whose name holds NAME", only)
        .Flag("--aubio", "measure Debian's aubio-tools (aubioonset, aubiotrack) beside ours", aubio)
        .Flag("--goal", "exit 1 when a song's onset F is under 0.85 or its beat F under 0.80", goal)
        .Flag("--beside-aubio",
              "with --aubio: exit 1 when on any song ours scores under aubio's (its methods' mean onset F, its beat F)",
              beside)
        .Int("--jobs", "N", "songs measured at once", jobs, 1, 64)
        .Value("--together", "S", "notes struck within S seconds count as one onset of the truth (default 0.03)",
               Number(merge))
        .Value("--threshold", "X", "the onset threshold to try", Number(threshold))
        .Value("--bpm", "X", "the preferred tempo to try", Number(bpm))
        .Value("--spread", "X", "the tempo preference's spread to try, in octaves", Number(spread))
        .Value("--tightness", "X", "the beats' tightness to try", Number(tightness))
        .Value("--harmonics", "N", "the multiples of a period summed to try", Number(harmonics))
        .Value("--latency", "S", "the onsets' latency to try (seconds)", Number(latency));
    if (auto status = table.ParseOrExit(argc, argv, "velmora-measure-analysis")) return *status;
    engine::analysis::AnalysisSettings settings;
    if (threshold >= 0) settings.onsetThreshold = threshold;
    if (bpm > 0) settings.preferredBpm = bpm;
    if (spread > 0) settings.tempoSpread = spread;
    if (tightness > 0) settings.beatTightness = tightness;
    // The option is read as a floating number and cut to a whole one, so 4.9 gives 4.
    if (harmonics > 0) settings.tempoHarmonics = static_cast<int>(harmonics);
    if (latency > 0) settings.onsetLatency = latency;

    // Without --work the folder is a temporary one named after the process id, so two runs at the
    // same time do not share files, and it is deleted once the songs are measured. A folder the
    // user named is kept.
    const bool ownWork = work.empty();
    const fs::path workDir =
        ownWork ? fs::temp_directory_path() / ("velmora-measure-" + std::to_string(::getpid())) : fs::path(work);
    std::error_code ec;
    fs::create_directories(workDir, ec);
    std::vector<Song> songs;
    std::vector<fs::path> shipped;
    // With ec passed in, a missing arrangements folder gives an empty iteration instead of an
    // exception, and the test set is then the songs of TestSongs alone.
    for (const auto& e : fs::directory_iterator(fs::path(assets) / "arrangements", ec))
        if (e.path().extension() == ".mid") shipped.push_back(e.path());
    // Directory order is unspecified; sorting keeps the report's rows in the same order from run
    // to run.
    std::sort(shipped.begin(), shipped.end());
    for (const fs::path& p : shipped) songs.push_back({p.stem().string(), "shipped arrangement", p});
    for (const measure::TestSong& t : measure::TestSongs()) {
        const fs::path p = workDir / (t.name + ".mid");
        std::FILE* f = std::fopen(p.string().c_str(), "wb");
        if (!f || std::fwrite(t.midi.data(), 1, t.midi.size(), f) != t.midi.size()) {
            std::fprintf(stderr, "velmora-measure-analysis: cannot write %s\n", p.string().c_str());
            return 1;
        }
        std::fclose(f);
        songs.push_back({t.name, t.what, p});
    }
    // The filter comes after the test songs are written, so their MIDI files all land in the work
    // folder whatever --only says.
    if (!only.empty())
        songs.erase(std::remove_if(songs.begin(), songs.end(),
                                   [&](const Song& s) { return s.name.find(only) == std::string::npos; }),
                    songs.end());

    // Sized before any thread starts and not resized afterwards, so each thread can write its own
    // element without a lock.
    std::vector<Result> results(songs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    // No more threads than songs: three songs with four jobs start three.
    for (int t = 0; t < std::min<int>(jobs, static_cast<int>(songs.size())); ++t)
        threads.emplace_back([&] {
            // The atomic increment gives each index to exactly one thread, and a thread ends when
            // it draws one past the last song. A long song therefore holds up only the thread that
            // took it.
            for (size_t i; (i = next++) < songs.size();)
                results[i] = Measure(songs[i], soundfont, workDir, aubio, settings, dump, merge);
        });
    // The joins must come before both the clean-up and the report: the threads read MIDI files
    // from the work folder and write the results read below.
    for (auto& t : threads) t.join();
    if (ownWork) fs::remove_all(workDir, ec);

    std::printf("%-14s %6s  %-21s %-21s %5s %9s %8s", "song", "secs", "onset F (P R) ours", "beat F (P R) ours", "ms",
                "bpm", "speed");
    if (aubio)
        std::printf("  aubio onset F: %s %s %s %s %s  mean  beat F", kAubioMethods[0], kAubioMethods[1],
                    kAubioMethods[2], kAubioMethods[3], kAubioMethods[4]);
    std::printf("\n");
    bool failed = false, missed = false, under = false;
    double sumOnset = 0, sumBeat = 0, sumAubioOnset[kMethods] = {}, sumAubioBeat = 0;
    // F is at most 1, so starting the minima at 1 lets the first song with a lower score set them.
    double minOnset = 1, minBeat = 1;
    int counted = 0;
    for (size_t i = 0; i < songs.size(); ++i) {
        const Result& r = results[i];
        if (!r.error.empty()) {
            std::printf("%-14s error: %s\n", songs[i].name.c_str(), r.error.c_str());
            failed = true;
            continue;
        }
        ++counted;
        // Speed is seconds of audio per second of analysis, so 60 s analysed in 0.5 s prints 120x.
        // The floor of 1e-9 keeps a time measured as zero from dividing.
        std::printf("%-14s %6.1f  %.3f (%.2f %.2f)     %.3f (%.2f %.2f)     %+5.0f %4.0f-%-4.0f %6.0fx",
                    songs[i].name.c_str(), r.seconds, r.onsets.F(), r.onsets.Precision(), r.onsets.Recall(),
                    r.beats.F(), r.beats.Precision(), r.beats.Recall(), r.meanOffsetMs, r.tempoLow, r.tempoHigh,
                    r.seconds / std::max(1e-9, r.analysisSeconds));
        sumOnset += r.onsets.F();
        sumBeat += r.beats.F();
        minOnset = std::min(minOnset, r.onsets.F());
        minBeat = std::min(minBeat, r.beats.F());
        if (r.onsets.F() < kOnsetGoal || r.beats.F() < kBeatGoal) missed = true;
        if (aubio) {
            double mean = 0;
            std::printf("                ");
            for (int m = 0; m < kMethods; ++m) {
                std::printf(" %.3f", r.aubioOnsets[m].F());
                mean += r.aubioOnsets[m].F() / kMethods;
                sumAubioOnset[m] += r.aubioOnsets[m].F();
            }
            std::printf("  %.3f  %.3f", mean, r.aubioBeats.F());
            sumAubioBeat += r.aubioBeats.F();
            // Falling behind on either measure is enough: onsets of 0.90 against a mean of 0.88 do
            // not make up for beats of 0.80 against 0.82.
            if (r.onsets.F() < mean || r.beats.F() < r.aubioBeats.F()) {
                std::printf("  under aubio");
                under = true;
            }
        }
        std::printf("\n");
    }
    if (counted > 0) {
        std::printf("%-14s %6s  %.3f (lowest %.3f)    %.3f (lowest %.3f)", "mean", "", sumOnset / counted, minOnset,
                    sumBeat / counted, minBeat);
        if (aubio) {
            std::printf("%40s", "");
            for (int m = 0; m < kMethods; ++m) std::printf(" %.3f", sumAubioOnset[m] / counted);
            std::printf("         %.3f", sumAubioBeat / counted);
        }
        std::printf("\n");
    }
    // A song that could not be measured fails the run whatever the flags. The other two verdicts
    // count only when asked for, and under is set only when aubio was run, so --beside-aubio has
    // no effect without --aubio.
    if (failed) return 1;
    if (beside && under) {
        std::printf("velmora-measure-analysis: on a song above, ours scores under aubio\n");
        return 1;
    }
    if (goal && missed) {
        std::printf("velmora-measure-analysis: a song misses onset F %.2f or beat F %.2f\n", kOnsetGoal, kBeatGoal);
        return 1;
    }
    return 0;
}
