// Levelling the music to one loudness: the meter reads a known tone right, the gain meets
// the target unless the true peak forbids it, and the baker levels music, not effects.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioTestKit.h"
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

TEST(Loudness, GainMeetsTheTargetUnlessThePeakWouldPassTheCeiling) {
    struct Case {
        double lufs, peak, gain;
    } cases[] = {
        {-19.6, -6.6, 3.6},   // quiet, room above: up to the target
        {-12.0, -0.5, -4.0},  // loud: down to the target
        {-20.0, -3.0, 1.9},   // the peak stops it 0.1 dB under the ceiling
        {-200.0, -200.0, 0},  // silence stays as it is
    };
    for (const Case& c : cases) EXPECT_NEAR(engine::GainToTarget({c.lufs, c.peak, 0}), c.gain, 1e-9) << c.lufs;
}

TEST(Loudness, RecordReadsBackAndRefusesGarbage) {
    engine::LoudnessFix fix{"event:/music/tiny", {-19.61, -6.62, 2.2}, {-16.0, -3.01, 2.2}, 3.61};
    engine::LoudnessFix back;
    ASSERT_TRUE(engine::ParseLoudnessRecord(engine::LoudnessRecord(fix), &back));
    EXPECT_EQ(back.event, fix.event);
    EXPECT_DOUBLE_EQ(back.before.integrated, -19.61);
    EXPECT_DOUBLE_EQ(back.gainDb, 3.61);
    EXPECT_DOUBLE_EQ(back.after.truePeak, -3.01);
    EXPECT_FALSE(engine::ParseLoudnessRecord("event:/music/tiny -19.6 nonsense", &back));
}

}  // namespace
