// The melody the player hears is the one the player catches: a shipped song's melody
// stem, baked as `velmora bake` bakes it, rises in loudness at the notes of its hard
// chart.
#include <gtest/gtest.h>
#include <unistd.h>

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
    fs::remove_all(work);
}
