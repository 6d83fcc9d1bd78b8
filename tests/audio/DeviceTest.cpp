// The real output path through SDL's disk driver, which writes what the device would
// play into a file at the device's pace. This is the one audio test that waits on real
// time: the clock interpolation between callbacks only exists there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "AudioTestKit.h"
#include "engine/audio/Audio.h"

using namespace audiotest;
using engine::Audio;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(DeviceTest, DiskDriverPlaysAtBusVolumeStopsOnPauseAndTheClockNeverRunsBack) {
    AudioRig rig("[event:/music/level]\nlength = 5\ntail = 0\nstem main = arrangement level base\n");
    rig.Stem("music/level/main.wav", 5, Constant(0.4f));
    TempDir out;
    std::string file = (out.path() / "out.raw").string();
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv target("SDL_DISKAUDIOFILE", file);

    engine::AudioConfig config;
    config.output = engine::AudioOutput::Device;
    config.bankDir = rig.banks().string();
    config.stemDir = rig.stems().string();
    ASSERT_TRUE(Audio::Init(config));
    ASSERT_EQ(Audio::ActiveOutput(), engine::AudioOutput::Device);
    int rate = Audio::OutputSampleRate();

    Audio::GetBus("bus/Master/Music").SetVolume(0.5f);
    engine::EventInstance music = Audio::CreateInstance("event:/music/level");
    music.Start();
    music.SetTimelinePosition(0);

    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    std::vector<int> reads;
    int ms = 0;
    while (ms < 600 && Clock::now() < deadline) {
        ms = PositionMs(music);
        reads.push_back(ms);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_GE(ms, 600) << "the clock did not reach 600 ms in 10 s";
    for (size_t i = 1; i < reads.size(); ++i) ASSERT_GE(reads[i], reads[i - 1]) << "read " << i;
    // Smooth, not a step per buffer: far more distinct readings than buffers went by.
    std::set<int> distinct(reads.begin(), reads.end());
    EXPECT_GT(distinct.size(), 3u * 600 * rate / 512 / 1000);

    music.SetPaused(true);
    int pausedAt = PositionMs(music);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(PositionMs(music), pausedAt);
    Audio::Shutdown();  // closes the device: the file is complete

    std::vector<float> samples(fs::file_size(file) / sizeof(float));
    std::ifstream(file, std::ios::binary)
        .read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    ASSERT_GT(samples.size(), static_cast<size_t>(rate));

    size_t atLevel = 0;
    for (float s : samples) atLevel += std::fabs(s - 0.2f) < 1e-3f;
    EXPECT_NEAR(Peak(samples), 0.2f, 1e-3f);                // 0.4 in the stem, 0.5 on the bus
    EXPECT_GT(atLevel / 2, static_cast<size_t>(rate) / 2);  // at least half a second of it
    // The last 200 ms were written while paused: silence.
    size_t tail = static_cast<size_t>(rate) * 2 / 5;
    EXPECT_EQ(Peak(samples, samples.size() - tail), 0.0f);
}

// Between two frame updates every read is the same time, however much real time
// passes; the next update moves it on by about that time.
TEST(DeviceTest, TheMusicTimeIsFixedForTheFrame) {
    AudioRig rig("[event:/music/level]\nlength = 5\ntail = 0\nstem main = arrangement level base\n");
    rig.Stem("music/level/main.wav", 5, Constant(0.4f));
    TempDir out;
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv target("SDL_DISKAUDIOFILE", (out.path() / "out.raw").string());
    engine::AudioConfig config;
    config.output = engine::AudioOutput::Device;
    config.bankDir = rig.banks().string();
    config.stemDir = rig.stems().string();
    ASSERT_TRUE(Audio::Init(config));
    engine::EventInstance music = Audio::CreateInstance("event:/music/level");
    music.Start();

    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (PositionMs(music) < 100 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Audio::Update(1.0f / 60);
    const int frameTime = PositionMs(music);
    ASSERT_GE(frameTime, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(PositionMs(music), frameTime);
    EXPECT_EQ(PositionMs(music), frameTime);
    Audio::Update(1.0f / 60);
    const int next = PositionMs(music);
    EXPECT_GE(next, frameTime + 40);
    // A seek within the frame is seen at once.
    music.SetTimelinePosition(2000);
    EXPECT_EQ(PositionMs(music), 2000);
    Audio::Shutdown();
}

}  // namespace
