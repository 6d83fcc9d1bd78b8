// The mixer through the null device: clock, transport, gains, pitch, reports, faults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AudioTestKit.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"

using namespace audiotest;
using engine::Audio;
using engine::AudioResult;
using engine::EventInstance;
using engine::PlaybackState;
using engine::StopMode;

namespace {

// Each event here serves particular tests. At 120 beats a minute the tempo line gives a beat every
// 500 ms, so the marker at 1.0 falls on the third beat and shows how a tie is ordered. The melody
// gain is a product, so the event's own parameter or the global one can silence that stem alone.
// No stem is supplied for the event sfx/missing, and the test of missing stems depends on that.
const char* kBank = R"(
global melody = 1

[event:/music/test]
length = 2
tail = 0
fadeout = 0.5
param intensity = 1
param melody = 1
stem base = arrangement test base
stem intensity = arrangement test intensity
stem melody = arrangement test melody
gain intensity = intensity
gain melody = melody * global:melody
tempo = 0 120 4/4
marker = 0.25 First
marker = 1.0 Second

[event:/music/sine]
length = 1
tail = 0
stem main = arrangement sine base

[event:/sfx/blip]
length = 0.2
tail = 0
stem main = notes
note main = 0 0.1 60 100 0

[event:/sfx/missing]
length = 0.5
tail = 0
stem main = notes
note main = 0 0.1 60 100 0
)";

// The constructor prepares the stems but leaves rig.Start to each test, because a test chooses
// whether the output is captured and one of them damages a stem file first.
class MixerTest : public ::testing::Test {
protected:
    MixerTest() : rig(kBank) {
        // The levels double from stem to stem, so each subset has its own sum: 0.5 can only be
        // base plus melody, and 0.7 is all three at full gain.
        rig.Stem("music/test/base.wav", 2, Constant(0.1f));
        rig.Stem("music/test/intensity.wav", 2, Constant(0.2f));
        rig.Stem("music/test/melody.wav", 2, Constant(0.4f));
        rig.Stem("music/sine/main.wav", 1, Sine(1000, 0.5f));
        rig.Stem("sfx/blip/main.wav", 0.2, Constant(0.3f));
    }
    PlaybackState State(const EventInstance& e) {
        // If the query writes nothing, the answer is Stopped, so a Stopped result alone does not
        // prove that the handle is alive.
        PlaybackState s = PlaybackState::Stopped;
        e.GetPlaybackState(&s);
        return s;
    }
    // Mean of the left channel over the last `frames` frames rendered.
    float Level(const std::vector<float>& out, int frames = 100) {
        double sum = 0;
        // The samples are interleaved stereo, hence the stride of 2. With 100 frames the index
        // runs from size - 200 to size - 2, the last left sample. The buffer must hold at least
        // `frames` frames, or the unsigned index wraps around.
        for (int i = 0; i < frames; ++i) sum += out[out.size() - 2 * (frames - i)];
        return static_cast<float>(sum / frames);
    }
    static float MaxStep(const std::vector<float>& out) {
        float m = 0;
        // Compares each left sample with the one a frame earlier. The first frame has no
        // predecessor here, so a jump between two separate takes is not measured, and fewer than
        // two frames give 0.
        for (size_t i = 2; i < out.size(); i += 2) m = std::max(m, std::fabs(out[i] - out[i - 2]));
        return m;
    }
    AudioRig rig;
};

TEST_F(MixerTest, ClockIsExactlyWhatTheFrameLoopAdvanced) {
    rig.Start(false);
    EventInstance music = Audio::CreateInstance("event:/music/test");
    ASSERT_TRUE(music.IsValid());
    EXPECT_EQ(PositionMs(music), 0);
    music.Start();
    EXPECT_EQ(PositionMs(music), 0);
    // Thirty short steps must add up to exactly 500 ms, so rounding each step to whole
    // milliseconds would show up here as drift.
    for (int i = 0; i < 30; ++i) Audio::Update(1.0f / 60.0f);
    EXPECT_EQ(PositionMs(music), 500);

    music.SetPitch(1.25f);
    // 0.4 s at pitch 1.25 moves the timeline by 500 ms, from 500 to 1000.
    Audio::Update(0.4f);
    EXPECT_EQ(PositionMs(music), 1000);  // 1.25 s of music per second

    music.SetPaused(true);
    Audio::Update(0.5f);
    EXPECT_EQ(PositionMs(music), 1000);
    music.SetPaused(false);
    music.SetPitch(1.0f);
    Audio::Update(0.1f);
    EXPECT_EQ(PositionMs(music), 1100);

    // A new position reads back at once, before the mixer has seen it.
    music.SetTimelinePosition(300);
    EXPECT_EQ(PositionMs(music), 300);
    Audio::Update(0.2f);
    EXPECT_EQ(PositionMs(music), 500);
}

TEST_F(MixerTest, EventStopsAtItsEndAndRestartsFromZero) {
    rig.Start(false);
    EventInstance blip = Audio::CreateInstance("event:/sfx/blip");
    blip.Start();
    Audio::Update(0.1f);
    EXPECT_EQ(State(blip), PlaybackState::Playing);
    blip.Start();  // played again while it sounds: the same instance starts over
    EXPECT_EQ(PositionMs(blip), 0);
    // 150 ms counted from the restart. Had Start not rewound, 100 + 150 would have passed the
    // event's 200 ms and it would have stopped.
    Audio::Update(0.15f);
    EXPECT_EQ(State(blip), PlaybackState::Playing);
    EXPECT_EQ(PositionMs(blip), 150);
    // 150 + 100 would be 250, but the position holds at the event's length of 200.
    Audio::Update(0.1f);
    EXPECT_EQ(State(blip), PlaybackState::Stopped);
    EXPECT_EQ(PositionMs(blip), 200);
    blip.Start();
    EXPECT_EQ(State(blip), PlaybackState::Playing);
}

TEST_F(MixerTest, StopAtOnceOrWithTheFadeOut) {
    rig.Start();
    EventInstance music = Audio::CreateInstance("event:/music/test");
    music.Start();
    Audio::Update(0.2f);
    music.Stop(StopMode::AllowFadeout);
    EXPECT_EQ(State(music), PlaybackState::Stopping);
    // Half of the bank's 0.5 s fade-out.
    Audio::Update(0.25f);
    EXPECT_EQ(State(music), PlaybackState::Stopping);
    EXPECT_EQ(PositionMs(music), 450);  // the timeline runs on through the fade
    std::vector<float> out = rig.Take();
    // The gain is still falling, so only the last 10 frames are averaged; a longer window would
    // include louder, earlier output.
    EXPECT_NEAR(Level(out, 10), 0.35f, 0.03f);  // halfway down from 0.7
    Audio::Update(0.3f);
    EXPECT_EQ(State(music), PlaybackState::Stopped);
    // 96000 samples are one second of stereo. The fade had 0.25 s left, so the check skips 0.26 s,
    // leaving 10 ms of margin, and expects pure silence from there on.
    EXPECT_EQ(Peak(rig.Take(), 0.26 * 96000), 0.0f);

    music.Start();
    Audio::Update(0.1f);
    // Drops what was rendered before the stop, so that `cut` holds only what follows it.
    rig.Take();
    music.Stop(StopMode::Immediate);
    EXPECT_EQ(State(music), PlaybackState::Stopped);
    int at = PositionMs(music);
    Audio::Update(0.1f);
    EXPECT_EQ(PositionMs(music), at);
    std::vector<float> cut = rig.Take();
    EXPECT_EQ(Peak(cut, 2 * 200), 0.0f);  // silent a few milliseconds after the cut
    EXPECT_LT(MaxStep(cut), 0.01f);       // and no click getting there
}

// The three stems hold 0.1, 0.2 and 0.4: the mix shows which gains apply.
TEST_F(MixerTest, ParametersAndBusesSetTheStemGainsSmoothly) {
    struct Case {
        float intensity, melody, globalMelody, musicBus, masterBus, expected;
    };
    // The expected level is (0.1 + 0.2 * intensity + 0.4 * melody * global) * music bus * master.
    // The fourth row gives 0.1 + 0.2 * 0.5 + 0 = 0.2.
    const Case cases[] = {
        {1, 1, 1, 1, 1, 0.7f},     {0, 1, 1, 1, 1, 0.5f},     {1, 1, 0, 1, 1, 0.3f}, {0.5f, 0, 1, 1, 1, 0.2f},
        {1, 1, 1, 0.5f, 1, 0.35f}, {1, 1, 1, 1, 0.5f, 0.35f}, {1, 1, 1, 0, 1, 0.0f},
    };
    rig.Start();
    EventInstance music = Audio::CreateInstance("event:/music/test");
    music.Start();
    Audio::Update(0.05f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "intensity " << c.intensity << " melody " << c.melody << " global "
                                        << c.globalMelody << " music bus " << c.musicBus << " master " << c.masterBus);
        rig.Take();
        // All five values are set for every case, so no expected level depends on the case before;
        // only the starting point of the ramp does.
        music.SetParameterByName("intensity", c.intensity);
        music.SetParameterByName("melody", c.melody);
        Audio::SetGlobalParameter("melody", c.globalMelody);
        Audio::GetBus("bus/Master/Music").SetVolume(c.musicBus);
        Audio::GetBus("bus/Master").SetVolume(c.masterBus);
        // 0.02 s is 960 frames, so a ramp of 240 frames is over well before the last 100 that
        // Level averages.
        Audio::Update(0.02f);
        std::vector<float> out = rig.Take();
        EXPECT_NEAR(Level(out), c.expected, 1e-3f);
        EXPECT_LT(MaxStep(out), 0.7f / 240 + 1e-4f);  // 5 ms for a full change: never a click
    }
    // Starts at a value no case uses, so a call that reported Ok without writing would fail the
    // next check. The last case left intensity at 1.
    float v = -1;
    EXPECT_EQ(music.GetParameterByName("intensity", &v), AudioResult::Ok);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(music.SetParameterByName("loudness", 1), AudioResult::ParameterNotFound);
    EXPECT_EQ(Audio::SetGlobalParameter("nothing", 1), AudioResult::ParameterNotFound);
    EXPECT_FALSE(Audio::GetBus("bus/Master/Voices").IsValid());
}

TEST_F(MixerTest, PitchResamplesFasterAndHigherWithoutClicks) {
    rig.Start();
    EventInstance sine = Audio::CreateInstance("event:/music/sine");
    sine.Start();
    Audio::Update(0.1f);
    sine.SetPitch(1.3f);
    // Discards the 0.1 s played at normal pitch. The timeline then reaches 0.1 + 0.5 * 1.3 = 0.75
    // s, short of the event's 1 s, so the tone fills the whole capture.
    rig.Take();
    Audio::Update(0.5f);
    std::vector<float> out = rig.Take();
    int crossings = 0;
    // A cycle crosses zero twice, so half the count over 0.5 s is the frequency: about 1300
    // crossings for 1300 Hz.
    for (size_t i = 2; i < out.size(); i += 2) crossings += (out[i - 2] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.5, 1300.0, 4.0);
    EXPECT_NEAR(Peak(out), 0.5f, 0.005f);
    // The steepest a 1300 Hz sine of 0.5 moves in one sample, with a little slack.
    EXPECT_LT(MaxStep(out), 2 * M_PI * 1300 * 0.5 / 48000 * 1.05);
}

TEST_F(MixerTest, PauseFadesToSilenceAndResumeFadesBackIn) {
    rig.Start();
    EventInstance music = Audio::CreateInstance("event:/music/test");
    music.Start();
    Audio::Update(0.1f);
    rig.Take();
    music.SetPaused(true);
    bool paused = false;
    music.GetPaused(&paused);
    EXPECT_TRUE(paused);
    Audio::Update(0.1f);
    std::vector<float> out = rig.Take();
    // Skips 200 frames, about 4 ms, for the fade down; everything after them must be exactly zero.
    EXPECT_EQ(Peak(out, 2 * 200), 0.0f);
    EXPECT_LT(MaxStep(out), 0.01f);
    music.SetPaused(false);
    Audio::Update(0.1f);
    out = rig.Take();
    EXPECT_NEAR(Level(out), 0.7f, 1e-3f);
    EXPECT_LT(MaxStep(out), 0.01f);
}

// One callback as it arrived. The name is copied into a string so that it does not depend on the
// callback's parameters afterwards; markers carry 0 for bar and beat, and beats an empty name.
struct Report {
    engine::EventCallbackType type;
    std::string name;
    int position, bar, beat;
    void* user;
};
// Global because the callback is a plain function and its user data is itself under test. Tests
// share it, so each must clear it before collecting.
std::vector<Report> gReports;

// `type` decides what `parameters` points to. Everything but a marker is read as a beat, so
// register this for those two kinds only.
AudioResult Record(engine::EventCallbackType type, EventInstance instance, void* parameters) {
    void* user = nullptr;
    instance.GetUserData(&user);
    if (type == engine::kCallbackTimelineMarker) {
        auto* p = static_cast<engine::TimelineMarkerProperties*>(parameters);
        gReports.push_back({type, p->name, p->position, 0, 0, user});
    } else {
        auto* p = static_cast<engine::TimelineBeatProperties*>(parameters);
        gReports.push_back({type, "", p->position, p->bar, p->beat, user});
    }
    return AudioResult::Ok;
}

TEST_F(MixerTest, ReportsMarkersAndBeatsInTimelineOrder) {
    rig.Start(false);
    gReports.clear();
    int owner = 0;
    EventInstance music = Audio::CreateInstance("event:/music/test");
    music.SetUserData(&owner);
    music.SetCallback(&Record, engine::kCallbackTimelineMarker | engine::kCallbackTimelineBeat);
    music.Start();
    // One long update passes several reports at once, and none may be lost or reordered. The next
    // beat would be at 1500 ms.
    Audio::Update(1.2f);
    std::vector<std::string> seen;
    for (const Report& r : gReports) {
        EXPECT_EQ(r.user, &owner);
        seen.push_back(r.name.empty() ? "beat " + std::to_string(r.bar) + "." + std::to_string(r.beat) + "@" +
                                            std::to_string(r.position)
                                      : r.name + "@" + std::to_string(r.position));
    }
    // At 1000 ms both a marker and a beat are due, and the marker comes first.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"beat 1.1@0", "First@250", "beat 1.2@500", "Second@1000", "beat 1.3@1000"}));

    // Going back reports again from there; only the kinds asked for.
    gReports.clear();
    music.SetCallback(&Record, engine::kCallbackTimelineMarker);
    music.SetTimelinePosition(200);
    // Runs from 200 to 300 ms, which passes the marker at 250 a second time.
    Audio::Update(0.1f);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0].name, "First");
    music.SetCallback(nullptr, 0);
}

TEST_F(MixerTest, UnknownPathGivesAHarmlessInstanceAndOneWarning) {
    rig.Start(false);
    engine::LogCapture log;
    EventInstance a = Audio::CreateInstance("event:/music/nothing");
    EventInstance b = Audio::CreateInstance("event:/music/nothing");
    // Two failed creations of the same path give a single warning.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains("event:/music/nothing"));
    EXPECT_FALSE(a.IsValid());
    // An arbitrary value that shows a failed query leaves its output untouched.
    int ms = 1234;
    EXPECT_EQ(a.GetTimelinePosition(&ms), AudioResult::InvalidHandle);
    EXPECT_EQ(ms, 1234);
    EXPECT_EQ(a.Start(), AudioResult::InvalidHandle);
    EXPECT_EQ(b.SetParameterByName("intensity", 1), AudioResult::InvalidHandle);
    EXPECT_EQ(b.Path(), "");
    Audio::Update(0.1f);
}

// The file is cut to its 44-byte header and 100 frames of 4 bytes, out of 9600. The event must
// then be silent altogether, without even playing the frames that are left.
TEST_F(MixerTest, MissingOrTruncatedStemsMakeASilentEventWhoseTimelineRuns) {
    // Keep the header, lose most of the samples.
    fs::resize_file(rig.stems() / "sfx/blip/main.wav", 44 + 4 * 100);
    rig.Start();
    engine::LogCapture log;
    EventInstance missing = Audio::CreateInstance("event:/sfx/missing");
    EventInstance truncated = Audio::CreateInstance("event:/sfx/blip");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "sfx/missing/main.wav) is missing"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "sfx/blip/main.wav) is truncated"));
    ASSERT_TRUE(missing.IsValid());
    missing.Start();
    truncated.Start();
    // Shorter than both events (0.2 and 0.5 s), so both clocks are still running when read.
    Audio::Update(0.15f);
    EXPECT_EQ(PositionMs(missing), 150);
    EXPECT_EQ(PositionMs(truncated), 150);
    EXPECT_EQ(Peak(rig.Take()), 0.0f);
}

TEST_F(MixerTest, ReleasedInstancesPlayOutAndTheirSlotsComeBack) {
    rig.Start();
    EventInstance blip = Audio::CreateInstance("event:/sfx/blip");
    blip.Start();
    // The handle dies at once, but the sound it started does not.
    blip.Release();
    EXPECT_FALSE(blip.IsValid());
    Audio::Update(0.1f);
    EXPECT_GT(Peak(rig.Take()), 0.29f);  // still sounding after its release
    // Far more instances than there are slots, one after the other.
    for (int i = 0; i < 2000; ++i) {
        EventInstance e = Audio::CreateInstance("event:/music/test");
        ASSERT_TRUE(e.IsValid()) << i;
        e.Release();
        // Updates are rare on purpose: creation has to keep succeeding through a hundred rounds of
        // create and release between two of them.
        if (i % 100 == 0) Audio::Update(0.001f);
    }
}

TEST_F(MixerTest, ManagerCanBeTornDownAndCreatedAgain) {
    rig.Start(false);
    EventInstance before = Audio::CreateInstance("event:/music/test");
    before.Start();
    // The flag is read and written after the manager is gone, so the pointer must stay valid
    // beyond the manager's life.
    bool* quitting = Audio::FindStaticFlag("isQuitting");
    ASSERT_NE(quitting, nullptr);
    EXPECT_EQ(Audio::FindStaticFlag("isQuiting"), nullptr);

    Audio::DestroyManager();
    EXPECT_FALSE(Audio::IsCreated());
    EXPECT_TRUE(*quitting);
    EXPECT_FALSE(Audio::CreateInstance("event:/music/test").IsValid());  // quitting: nothing is made
    EXPECT_FALSE(Audio::IsCreated());

    *quitting = false;
    // With the flag cleared, asking for an instance is enough to bring the manager back.
    EventInstance after = Audio::CreateInstance("event:/music/test");
    EXPECT_TRUE(Audio::IsCreated());
    EXPECT_TRUE(after.IsValid());
    EXPECT_FALSE(before.IsValid());  // handles of the old manager are dead, and harmless
    EXPECT_EQ(before.Stop(StopMode::Immediate), AudioResult::InvalidHandle);
    after.Start();
    Audio::Update(0.25f);
    EXPECT_EQ(PositionMs(after), 250);
}

// Resident memory of this process, in bytes (the second field of /proc/self/statm).
long ResidentBytes() {
    long size = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The first field is parsed only to reach the second. On failure the result is 0, so both
        // readings would show no growth and the captured pass would fail its lower bound.
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // The file counts in pages, not bytes.
    return resident * sysconf(_SC_PAGESIZE);
}

// Nobody hears the null device: without a capture it keeps the clock and the reports
// but reads no sample, so playing a long song does not page its stems in (a headless
// run's memory must not grow with the song). With a capture it mixes as a device would.
TEST(NullDeviceTest, KeepsTimeWithoutReadingTheSamplesItDoesNotPlay) {
    constexpr double kSeconds = 60;  // 11 MB of stem
    AudioRig rig(R"(
[event:/music/long]
length = 60
tail = 0
stem main = arrangement long base
marker = 59.5 Late
)");
    rig.Stem("music/long/main.wav", kSeconds, Constant(0.25f));
    for (bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "captured" : "not captured");
        rig.Start(capture);
        EventInstance music = Audio::CreateInstance("event:/music/long");
        gReports.clear();
        music.SetCallback(&Record, engine::kCallbackTimelineMarker);
        // Taken after the instance exists, so the cost of creating it is not counted as growth
        // from playing.
        const long before = ResidentBytes();
        music.Start();
        // 61 s in steps of 0.1 s: one second beyond the end, so the marker at 59.5 has passed and
        // the event has stopped.
        for (int i = 0; i < 61 * 10; ++i) {
            Audio::Update(0.1f);
            // Emptied at every step; 61 s of captured float stereo would take some 23 MB and swamp
            // the figure being measured.
            if (capture) rig.Take();
        }
        const long grown = ResidentBytes() - before;
        ASSERT_EQ(gReports.size(), 1u);
        EXPECT_EQ(gReports[0].name, "Late");
        // Starts as Playing so that a query that wrote nothing could not pass for Stopped.
        PlaybackState state = PlaybackState::Playing;
        music.GetPlaybackState(&state);
        EXPECT_EQ(state, PlaybackState::Stopped);
        if (capture)
            EXPECT_GT(grown, 8L << 20);  // the stem was read: a device would read it all
        else
            EXPECT_LT(grown, 2L << 20);
        // Ends this pass's audio before the next one starts the rig with the other capture
        // setting.
        Audio::Shutdown();
    }
}

}  // namespace
