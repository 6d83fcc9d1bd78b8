// The analysis on synthetic music whose every note and beat is known: a band of a kick
// on the beat, a plucked tone on the eighths and a tune, at a steady tempo, across tempo
// steps and through a drifting tempo; a tune over a drone for the pitch track; white
// noise, which must read as neither periodic nor tonal; and the same signal analysed
// twice giving the same result.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/analysis/Analysis.h"
#include "measure/Score.h"

namespace {

constexpr int kRate = 48000;

// A decaying harmonic tone (a plucked string, roughly) added into `out` at `at` seconds.
void Tone(std::vector<float>& out, double at, double midi, double level, double decay = 0.25) {
    const double f = 440 * std::pow(2.0, (midi - 69) / 12);
    const auto start = static_cast<size_t>(at * kRate);
    for (size_t i = 0; i < static_cast<size_t>(12 * decay * kRate) && start + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate, env = level * std::exp(-t / decay) * std::min(1.0, t / 0.002);
        double v = 0;
        for (int h = 1; h <= 6; ++h) v += std::sin(2 * M_PI * f * h * t) / h;
        out[start + i] += static_cast<float>(env * v);
    }
}

// A kick: a sine falling from 120 to 50 Hz over a short decay.
void Kick(std::vector<float>& out, double at) {
    const auto start = static_cast<size_t>(at * kRate);
    double phase = 0;
    for (size_t i = 0; i < static_cast<size_t>(0.8 * kRate) && start + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2 * M_PI * (50 + 70 * std::exp(-t / 0.03)) / kRate;
        out[start + i] += static_cast<float>(0.6 * std::exp(-t / 0.08) * std::sin(phase));
    }
}

struct Band {
    std::vector<float> audio;
    std::vector<double> beats, notes;
};

// Forty seconds of a band whose beat period follows `bpm(beat)`.
Band MakeBand(const std::function<double(int)>& bpm) {
    Band b;
    b.audio.assign(static_cast<size_t>(42 * kRate), 0.0f);
    unsigned rng = 7;
    double t = 0.5;
    for (int beat = 0; t < 40; ++beat) {
        const double period = 60 / bpm(beat);
        Kick(b.audio, t);
        b.beats.push_back(t);
        for (int e = 0; e < 2; ++e) {
            rng = rng * 1103515245u + 12345u;
            const double at = t + e * period / 2;
            Tone(b.audio, at, 60 + static_cast<int>((rng >> 16) % 12), e == 0 ? 0.25 : 0.15);
            b.notes.push_back(at);
        }
        t += period;
    }
    return b;
}

engine::analysis::MusicAnalysis Analyze(const std::vector<float>& x) {
    return engine::analysis::Analyze(x.data(), static_cast<std::int64_t>(x.size()), kRate);
}

struct TempoCase {
    const char* what;
    std::function<double(int)> bpm;
};

void PrintTo(const TempoCase& c, std::ostream* os) { *os << c.what; }

class BandTest : public ::testing::TestWithParam<TempoCase> {};

TEST_P(BandTest, FindsTheNotesAndFollowsTheBeat) {
    const Band band = MakeBand(GetParam().bpm);
    const engine::analysis::MusicAnalysis a = Analyze(band.audio);
    std::vector<double> onsets, beats;
    for (const auto& o : a.onsets) onsets.push_back(o.time);
    for (const auto& b : a.beats) beats.push_back(b.time);
    const measure::FScore onsetScore = measure::Match(band.notes, onsets, 0.05, -1, 43);
    const measure::FScore beatScore =
        measure::Match(band.beats, beats, 0.07, band.beats.front() - 0.07, band.beats.back() + 0.07);
    EXPECT_GE(onsetScore.F(), 0.95) << "precision " << onsetScore.Precision() << " recall " << onsetScore.Recall();
    EXPECT_GE(beatScore.F(), 0.95) << "precision " << beatScore.Precision() << " recall " << beatScore.Recall();
    EXPECT_GT(a.periodicity, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Tempos, BandTest,
                         ::testing::Values(TempoCase{"steady", [](int) { return 120.0; }},
                                           TempoCase{"steps", [](int b) { return b < 32 ? 96.0 : 144.0; }},
                                           TempoCase{"drift",
                                                     [](int b) { return 100 * (1 + 0.05 * std::sin(b * 0.15)); }}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(PitchTrack, FollowsATuneOverADrone) {
    std::vector<float> x(static_cast<size_t>(32 * kRate), 0.0f);
    std::vector<std::pair<double, int>> tune;
    unsigned rng = 3;
    int note = 67;
    for (double t = 0.2; t < 30; t += 0.4) {
        rng = rng * 1103515245u + 12345u;
        note = std::clamp(note + static_cast<int>((rng >> 16) % 7) - 3, 60, 79);
        Tone(x, t, note, 0.3, 0.6);
        tune.push_back({t, note});
    }
    for (double t = 0.2; t < 30; t += 2)
        for (int n : {43, 47, 50}) Tone(x, t, n, 0.1, 1.5);  // a quieter chord below
    const engine::analysis::MusicAnalysis a = Analyze(x);
    int right = 0;
    for (const auto& [t, n] : tune) right += std::fabs(a.pitch.At(t + 0.1, 0.15) - n) <= 0.5;
    EXPECT_GE(right, static_cast<int>(tune.size() * 9 / 10)) << right << " of " << tune.size();
    EXPECT_GT(a.tonality, 0.5);
}

TEST(Analysis, NoiseIsNeitherPeriodicNorTonal) {
    std::vector<float> x(static_cast<size_t>(40 * kRate));
    unsigned rng = 1;
    for (float& v : x) {
        rng = rng * 1664525u + 1013904223u;
        v = 0.3f * (static_cast<float>(rng >> 8) / 8388608.0f - 1.0f);
    }
    const engine::analysis::MusicAnalysis a = Analyze(x);
    EXPECT_LT(a.periodicity, 0.15);
    EXPECT_LT(a.tonality, 0.1);
}

TEST(Analysis, TheSameSignalGivesTheSameResult) {
    const Band band = MakeBand([](int b) { return 110 + (b % 7); });
    const engine::analysis::MusicAnalysis a = Analyze(band.audio), b = Analyze(band.audio);
    ASSERT_EQ(a.onsets.size(), b.onsets.size());
    for (size_t i = 0; i < a.onsets.size(); ++i) {
        EXPECT_EQ(a.onsets[i].time, b.onsets[i].time);
        EXPECT_EQ(a.onsets[i].strength, b.onsets[i].strength);
    }
    ASSERT_EQ(a.beats.size(), b.beats.size());
    for (size_t i = 0; i < a.beats.size(); ++i) EXPECT_EQ(a.beats[i].time, b.beats[i].time);
    EXPECT_EQ(a.pitch.midi, b.pitch.midi);
}

}  // namespace
