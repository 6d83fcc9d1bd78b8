// Levelling the music to one loudness: the meter reads a known tone right, the gain meets
// the target with the limiter taking what the true peak would pass the ceiling by, and
// the stems of a song with loud hits come out at the target, limited as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "AudioTestKit.h"
#include "engine/audio/Bank.h"
#include "engine/audio/Loudness.h"
#include "engine/audio/Wav.h"

using namespace audiotest;

namespace {

// Five seconds of a 997 Hz tone of `amplitude` in both channels.
std::string WriteTone(const fs::path& file, float amplitude) {
    std::vector<float> frames(5 * 48000 * 2);
    for (size_t i = 0; i < frames.size() / 2; ++i)
        frames[2 * i] = frames[2 * i + 1] = amplitude * static_cast<float>(std::sin(2 * M_PI * 997 * i / 48000.0));
    engine::WavWriter w;
    std::string error;
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(w.Open(file.string(), 48000, &error) && w.Write(frames.data(), 5 * 48000, &error) && w.Close(&error))
        << error;
    return file.string();
}

// A stereo tone at 0.1 of full scale reads -20 LUFS (K-weighting is flat at 1 kHz), and
// the stems add as the game's mixer adds them, each at its gain.
TEST(Loudness, MeasuresTheMixOfTheStemsAtTheirGains) {
    TempDir dir;
    const std::string a = WriteTone(dir.path() / "a.wav", 0.05f), b = WriteTone(dir.path() / "b.wav", 0.05f);
    struct Case {
        float gainB;
        double lufs;
    } cases[] = {{1.0f, -20.0}, {0.0f, -26.02}, {3.0f, -13.98}};
    for (const Case& c : cases) {
        engine::MixLoudness mix;
        std::string error;
        ASSERT_TRUE(engine::MeasureMix({a, b}, {1.0f, c.gainB}, &mix, &error)) << error;
        EXPECT_NEAR(mix.integrated, c.lufs, 0.1) << "gain " << c.gainB;
        EXPECT_NEAR(mix.truePeak, 20 * std::log10(0.05 * (1 + c.gainB)), 0.2) << "gain " << c.gainB;
    }
    engine::MixLoudness mix;
    std::string error;
    EXPECT_FALSE(engine::MeasureMix({a, (dir.path() / "missing.wav").string()}, {1, 1}, &mix, &error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
}

TEST(Loudness, GainMeetsTheTargetUnlessTheLimiterWouldTakeTooMuch) {
    struct Case {
        double lufs, peak, gain;
        bool limited;
    } cases[] = {
        {-19.6, -6.6, 3.6, false},   // quiet, room above: up to the target
        {-12.0, -0.5, -4.0, false},  // loud: down to the target
        {-20.0, -3.0, 4.0, true},    // the limiter takes the 2.1 dB the peak would pass the ceiling by
        {-30.0, -3.0, 7.9, true},    // it would take 12 dB: only 6 of them, the song stays quieter
        {-200.0, -200.0, 0, false},  // silence stays as it is
    };
    for (const Case& c : cases) {
        const engine::MixLoudness mix{c.lufs, c.peak, 0};
        EXPECT_NEAR(engine::GainToTarget(mix), c.gain, 1e-9) << c.lufs;
        EXPECT_EQ(engine::NeedsLimiting(mix, engine::GainToTarget(mix)), c.limited) << c.lufs;
    }
}

// A song whose peaks stand out of its loudness: two tones with a run of sharp hits in
// the middle, as a loud ending with cymbals would. Raised to the target, the hits would
// pass the ceiling by some 3 dB.
class LevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(dir.path() / "banks/test.bank",
                  "[event:/music/hits]\nlength = 12\ntail = 0\nstem base = arrangement hits base\n"
                  "stem melody = arrangement hits melody\n");
        engine::BankSet banks = engine::LoadBanks((dir.path() / "banks").string());
        ASSERT_EQ(banks.events.size(), 1u);
        event = banks.events[0];
        for (const engine::StemDescription& stem : event.stems)
            paths.push_back(engine::StemFilePath(stemDir(), event, stem));
        WriteStem(paths[0], 12, Sine(220, 0.08f));
        WriteStem(paths[1], 12, [](long i) {
            const bool hit = i >= 6 * 48000 && i < 7 * 48000 && i % 4800 < 3;  // every 100 ms for a second
            return 0.04f * static_cast<float>(std::sin(2 * M_PI * 660 * i / 48000.0)) + (hit ? 0.7f : 0.0f);
        });
        for (const std::string& p : paths) {
            engine::StemFile f;
            std::string error;
            ASSERT_TRUE(f.Open(p, &error)) << error;
            original.emplace_back(f.Frames(), f.Frames() + f.FrameCount() * 2);
        }
    }
    std::string stemDir() const { return (dir.path() / "stems").string(); }
    TempDir dir;
    engine::EventDescription event;
    std::vector<std::string> paths;
    std::vector<std::vector<std::int16_t>> original;
};

// The mix reaches the target with its true peak under the ceiling; the quiet music away
// from the hits is exactly the unlimited gain's; where the limiter works, both stems carry
// the same gain at every frame.
TEST_F(LevelTest, LimitsTheHitsToReachTheTargetAndLeavesTheRest) {
    engine::LoudnessFix fix;
    std::string error;
    ASSERT_TRUE(engine::LevelEventStems(stemDir(), event, &fix, &error)) << error;
    EXPECT_GT(fix.before.truePeak + engine::kTargetLoudness - fix.before.integrated, engine::kTruePeakCeiling + 2);
    EXPECT_NEAR(fix.after.integrated, engine::kTargetLoudness, 0.1);
    EXPECT_LE(fix.after.truePeak, engine::kTruePeakCeiling);
    EXPECT_GT(fix.limiterDb, 2);
    EXPECT_LT(fix.limiterDb, engine::kMaxLimiting);
    EXPECT_GT(fix.limiterShare, 0.05);
    EXPECT_LT(fix.limiterShare, 0.3);

    const float scale = static_cast<float>(std::pow(10.0, fix.gainDb / 20));
    std::vector<engine::StemFile> out(paths.size());
    for (size_t s = 0; s < paths.size(); ++s) ASSERT_TRUE(out[s].Open(paths[s], &error)) << error;
    auto plain = [&](size_t s, long k) {
        const float v = std::clamp(original[s][static_cast<size_t>(k)] * (scale / 32768.0f), -1.0f, 1.0f);
        return static_cast<std::int16_t>(std::lrint(v * 32767.0f));
    };
    for (size_t s = 0; s < paths.size(); ++s) {
        for (long k = 0; k < 2 * (6 * 48000 - 240); ++k)
            ASSERT_EQ(out[s].Frames()[k], plain(s, k)) << "before, sample " << k;
        for (long k = 2 * 8 * 48000; k < 2 * 12 * 48000; ++k)
            ASSERT_EQ(out[s].Frames()[k], plain(s, k)) << "after, sample " << k;
    }
    // The gain each stem was given, frame by frame, where both are loud enough to tell it.
    double deepest = 1, apart = 0;
    int told = 0;
    for (long i = 6 * 48000 - 240; i < 8 * 48000; ++i) {
        const auto a = original[0][static_cast<size_t>(2 * i)], b = original[1][static_cast<size_t>(2 * i)];
        if (std::abs(a) < 1000 || std::abs(b) < 1000) continue;
        ++told;
        const double ga = out[0].Frames()[2 * i] / (a * scale * 32767.0 / 32768.0);
        const double gb = out[1].Frames()[2 * i] / (b * scale * 32767.0 / 32768.0);
        deepest = std::min(deepest, ga);
        apart = std::max(apart, std::fabs(ga - gb));
    }
    EXPECT_GT(told, 10000);
    EXPECT_LT(deepest, 0.8);
    EXPECT_LT(apart, 2e-3);
}

// The bake warns of a song that misses the target, saying why; one that meets it is quiet.
TEST(Loudness, ShortfallSaysWhatKeepsASongFromTheTarget) {
    struct Case {
        engine::MixLoudness after;
        const char* says;  // nullptr: nothing to say
    } cases[] = {
        {{-16.4, -1.0, 4}, nullptr},
        {{-18.2, -1.1, 4},
         "plays at -18.2 LUFS, not -16: its peaks stand out so far that the limiter would have to take more than 6 dB"},
        {{-16.0, -0.7, 4}, "its true peak is -0.7 dBTP, over the -1 dBTP ceiling"},
    };
    for (const Case& c : cases) {
        const engine::LoudnessFix fix{"event:/music/x", {-30, -3, 4}, c.after, 7.9, 6, 0.1};
        const std::string text = engine::LoudnessShortfall(fix);
        if (c.says == nullptr) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        }
    }
    // Silence is left as it is, and is not short of anything.
    EXPECT_EQ(engine::LoudnessShortfall({"event:/music/x", {-200, -200, 0}, {-200, -200, 0}, 0, 0, 0}), "");
}

TEST(Loudness, RecordReadsBackAndRefusesGarbage) {
    engine::LoudnessFix fix{"event:/music/tiny", {-19.61, -6.62, 2.2}, {-16.0, -1.01, 2.2}, 3.61, 1.25, 0.0312};
    engine::LoudnessFix back;
    ASSERT_TRUE(engine::ParseLoudnessRecord(engine::LoudnessRecord(fix), &back));
    EXPECT_EQ(back.event, fix.event);
    EXPECT_DOUBLE_EQ(back.before.integrated, -19.61);
    EXPECT_DOUBLE_EQ(back.gainDb, 3.61);
    EXPECT_DOUBLE_EQ(back.after.truePeak, -1.01);
    EXPECT_DOUBLE_EQ(back.limiterDb, 1.25);
    EXPECT_DOUBLE_EQ(back.limiterShare, 0.0312);
    EXPECT_FALSE(engine::ParseLoudnessRecord("event:/music/tiny -19.6 nonsense", &back));
    // A record of an older bake, without the limiter's figures, is not taken for one.
    EXPECT_FALSE(engine::ParseLoudnessRecord("event:/music/tiny -19.61 -6.62 2.20 3.61 -16.00 -3.01 2.20\n", &back));
}

}  // namespace
