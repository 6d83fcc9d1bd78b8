// The true-peak limiter: what fits goes through bit for bit, what does not comes out
// under the ceiling as the loudness meter reads it, peaks between the samples included,
// and peaks at the very ends of the signal are caught too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "AudioTestKit.h"
#include "engine/audio/Limiter.h"
#include "engine/audio/Loudness.h"
#include "engine/audio/Wav.h"

using namespace audiotest;

namespace {

constexpr double kCeilingDb = -1.1;

// The true peak the loudness meter reads of `frames` (interleaved stereo).
double MeteredPeak(const std::vector<float>& frames) {
    TempDir dir;
    const std::string path = (dir.path() / "x.wav").string();
    engine::WavWriter w;
    std::string error;
    EXPECT_TRUE(w.Open(path, 48000, &error) &&
                w.Write(frames.data(), static_cast<std::int64_t>(frames.size() / 2), &error) && w.Close(&error))
        << error;
    engine::MixLoudness mix;
    EXPECT_TRUE(engine::MeasureMix({path}, {1}, &mix, &error)) << error;
    return mix.truePeak;
}

std::vector<float> Signal(double seconds, const std::function<float(long)>& f) {
    std::vector<float> out(static_cast<size_t>(std::lround(seconds * 48000)) * 2);
    for (size_t i = 0; i < out.size() / 2; ++i) out[2 * i] = out[2 * i + 1] = f(static_cast<long>(i));
    return out;
}

engine::LimiterSettings Settings() {
    engine::LimiterSettings s;
    s.ceilingDb = kCeilingDb;
    return s;
}

TEST(Limiter, LeavesWhatFitsBitForBitAndBringsTheRestUnderTheCeiling) {
    struct Case {
        const char* name;
        std::vector<float> signal;
        bool fits;
    } cases[] = {
        {"silence", Signal(1, Constant(0)), true},
        {"a tone under the ceiling", Signal(2, Sine(997, 0.85f)), true},
        // A quarter of the sample rate at 45 degrees: every sample at 0.69, the wave
        // between them at 0.98. Only a detector that looks between the samples sees it.
        {"peaks between the samples",
         Signal(2, [](long i) { return 0.98f * static_cast<float>(std::sin(M_PI / 2 * i + M_PI / 4)); }), false},
        {"a loud burst in a quiet tone",
         Signal(3,
                [](long i) {
                    const float burst = i > 48000 && i < 60000 ? 0.9f : 0.0f;
                    return static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0)) * (0.2f + burst);
                }),
         false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> in = c.signal;
        engine::LimiterStats stats =
            engine::LimitInPlace(c.signal.data(), static_cast<std::int64_t>(in.size() / 2), Settings());
        EXPECT_EQ(stats.frames, static_cast<std::int64_t>(in.size() / 2));
        if (c.fits) {
            EXPECT_EQ(std::memcmp(in.data(), c.signal.data(), in.size() * sizeof(float)), 0);
            EXPECT_EQ(stats.framesActive, 0);
            EXPECT_EQ(stats.maxReductionDb, 0);
        } else {
            EXPECT_GT(MeteredPeak(in), kCeilingDb + 0.5);
            EXPECT_LE(MeteredPeak(c.signal), kCeilingDb + 0.05);
            EXPECT_GT(stats.maxReductionDb, 0.5);
        }
    }
}

// The burst case above, looked at in time: the quiet tone before the look-ahead and after
// the release is untouched, and the gain moves smoothly (no step a listener hears as a click).
TEST(Limiter, TouchesOnlyTheBurstAndRampsInAndOut) {
    auto tone = [](long i) {
        const float burst = i >= 48000 && i < 60000 ? 0.9f : 0.0f;
        return static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0)) * (0.2f + burst);
    };
    const std::vector<float> in = Signal(4, tone);
    engine::TruePeakLimiter limiter(Settings());
    limiter.Push(in.data(), static_cast<std::int64_t>(in.size() / 2));
    limiter.Finish();
    std::vector<float> gain(in.size() / 2);
    ASSERT_EQ(limiter.Pull(gain.data(), static_cast<std::int64_t>(gain.size())),
              static_cast<std::int64_t>(gain.size()));
    const long lookahead = 240;  // 5 ms
    for (long i = 0; i < 48000 - lookahead; ++i) ASSERT_EQ(gain[static_cast<size_t>(i)], 1.0f) << "frame " << i;
    for (long i = 60000 + 48000; i < static_cast<long>(gain.size()); ++i)
        ASSERT_EQ(gain[static_cast<size_t>(i)], 1.0f) << "frame " << i;
    EXPECT_LT(gain[54000], 0.85f);  // well into the burst
    float steepest = 0;
    for (size_t i = 1; i < gain.size(); ++i) steepest = std::max(steepest, std::fabs(gain[i] - gain[i - 1]));
    EXPECT_LT(steepest, 0.005f);  // a 1.4 dB dip takes at least some 40 frames each way
    EXPECT_GT(limiter.Stats().ActiveShare(), 0.05);
    EXPECT_LT(limiter.Stats().ActiveShare(), 0.5);
}

// A peak on the first or the last frame, or in a signal shorter than the look-ahead, has
// no time around it to ramp in: the gain is down there all the same.
TEST(Limiter, CatchesPeaksAtTheEnds) {
    const double ceiling = std::pow(10.0, kCeilingDb / 20);
    struct Case {
        const char* name;
        long frames;
        long at;
    } cases[] = {{"first frame", 48000, 0}, {"last frame", 48000, 47999}, {"shorter than the look-ahead", 100, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> x(static_cast<size_t>(c.frames) * 2, 0.0f);
        x[static_cast<size_t>(2 * c.at)] = x[static_cast<size_t>(2 * c.at + 1)] = 1.0f;
        engine::LimitInPlace(x.data(), c.frames, Settings());
        EXPECT_LE(x[static_cast<size_t>(2 * c.at)], ceiling);
        EXPECT_GT(x[static_cast<size_t>(2 * c.at)], ceiling * 0.5);  // lowered, not silenced
    }
}

}  // namespace
