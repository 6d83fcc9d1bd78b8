// The melody the player hears is the one the player catches: a shipped song's melody
// stem, baked as `velmora bake` bakes it, rises in loudness at the notes of its hard
// chart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/Baker.h"
#include "engine/audio/Wav.h"
#include "engine/midi/MidiFile.h"

namespace fs = std::filesystem;

namespace {

constexpr double kChartZero = 6.0;  // the music's count-in before chart time zero
// The melody's instrument swells for about a hundredth and a half of a second after
// its note-on; the loudness step is measured across that point.
constexpr double kAttack = 0.016;

// Loudness of the mono mix of [from, to) seconds.
double Rms(const engine::StemFile& stem, double from, double to) {
    auto first = static_cast<std::int64_t>(std::max(0.0, from) * stem.SampleRate());
    auto last = std::min(stem.FrameCount(), static_cast<std::int64_t>(to * stem.SampleRate()));
    double sum = 0;
    for (std::int64_t i = first; i < last; ++i) {
        double m = (stem.Frames()[2 * i] + stem.Frames()[2 * i + 1]) / 65536.0;
        sum += m * m;
    }
    return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

// Share of the chart's note times at which the stem's loudness jumps: the 40 ms after
// the note's attack against the 30 ms before it.
double ShareOfNotesWithAnOnset(const engine::StemFile& stem, const std::vector<double>& times, double shift) {
    int hits = 0;
    for (double t : times) {
        double at = kChartZero + t + kAttack + shift;
        if (Rms(stem, at, at + 0.040) > 1.3 * Rms(stem, at - 0.030, at) + 1e-4) ++hits;
    }
    return times.empty() ? 0 : double(hits) / double(times.size());
}

// Median time from the chart's notes to half-way up the melody stem's level rise (1 ms
// steps, the rise searched from the quietest point just before the note).
double MedianAttack(const engine::StemFile& stem, const std::vector<double>& times) {
    std::vector<double> offsets;
    for (double t : times) {
        const double at = kChartZero + t;
        double dip = at - 0.030, low = 1e9;
        for (double x = at - 0.030; x <= at + 0.003; x += 0.001)
            if (double v = Rms(stem, x, x + 0.001); v < low) low = v, dip = x;
        double peak = 0;
        for (double x = at; x < at + 0.100; x += 0.001) peak = std::max(peak, Rms(stem, x, x + 0.001));
        for (double x = dip; x < at + 0.100; x += 0.001)
            if (Rms(stem, x, x + 0.001) >= (low + peak) / 2) {
                offsets.push_back(x + 0.0005 - at);
                break;
            }
    }
    if (offsets.empty()) return 1e9;
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    return offsets[offsets.size() / 2];
}

}  // namespace

TEST(BakedMelody, OnsetsFallOnTheHardChartsNotes) {
    const fs::path assets = VELMORA_ASSETS_DIR;
    const std::string song = "odetojoy";
    const fs::path work = fs::temp_directory_path() / ("velmora-baked-melody-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "banks");
    fs::copy_file(assets / "audio" / "music" / (song + ".bank"), work / "banks" / (song + ".bank"));

    engine::BakeOptions options;
    options.bankDir = (work / "banks").string();
    options.arrangementDir = (assets / "arrangements").string();
    options.stemDir = (work / "stems").string();
    options.progress = nullptr;
    ASSERT_TRUE(engine::Bake(options));

    engine::StemFile melody;
    std::string error;
    ASSERT_TRUE(melody.Open((work / "stems" / "music" / song / "melody.wav").string(), &error)) << error;

    engine::MidiFile chart;
    ASSERT_TRUE(chart.Load((assets / "midi" / (song + "_hard.mid")).string())) << chart.Error().Message();
    std::vector<double> times;
    for (const engine::MidiNote& n : chart.Notes())
        if (n.Class() == engine::PitchClass::CSharp || n.Class() == engine::PitchClass::C ||
            n.Class() == engine::PitchClass::B)
            times.push_back(n.StartSeconds());
    ASSERT_GT(times.size(), 400u);

    double onTime = ShareOfNotesWithAnOnset(melody, times, 0);
    EXPECT_GE(onTime, 0.93) << "notes of the hard chart with an audible start in the melody stem";
    // The same check 50 ms off the chart finds few: it is the chart's own times that
    // line up, not a busy stem.
    EXPECT_LT(ShareOfNotesWithAnOnset(melody, times, 0.050), 0.3);
    // The lead is struck ahead by its attack: what the player hears starts on the note.
    EXPECT_NEAR(MedianAttack(melody, times), 0.0, 0.010);
    fs::remove_all(work);
}
