// Baking stems with FluidSynth: lengths, layers, skipping what is up to date, and the
// errors that must name their file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "AudioTestKit.h"
#include "engine/audio/Baker.h"
#include "engine/audio/Wav.h"
#include "engine/core/Log.h"
#include "engine/midi/MidiWriter.h"

using namespace audiotest;

namespace {

// Two bars at 120 beats per minute: drums and bass in the base, strings for the
// intensity layer, a lead for the melody, and a track of another layer to be left out.
void WriteArrangement(const fs::path& file, int leadPitch = 72) {
    engine::MidiWriter w;
    w.Tempo(0, 120);
    w.TimeSignature(0, 4, 4);
    const int q = w.TicksPerQuarter();
    int drums = w.AddTrack("base drums");
    int bass = w.AddTrack("Base bass");
    int strings = w.AddTrack("intensity strings");
    int lead = w.AddTrack("melody lead");
    w.AddTrack("basement noise");  // begins with another word
    w.ProgramChange(bass, 0, 1, 33);
    w.ProgramChange(strings, 0, 2, 48);
    w.ProgramChange(lead, 0, 3, 73);
    for (int beat = 0; beat < 8; ++beat) {
        w.Note(drums, beat * q, 9, beat % 2 ? 38 : 36, 110, q / 2);
        w.Note(bass, beat * q, 1, 36 + (beat / 4) * 5, 100, q);
    }
    w.Note(strings, 0, 2, 60, 90, 8 * q);
    w.ControlChange(strings, 4 * q, 2, 7, 80);
    for (int i = 0; i < 8; ++i) w.Note(lead, i * q, 3, leadPitch + (i % 4) * 2, 100, q / 2);
    w.PitchBend(lead, 7 * q, 3, 2000);
    std::string error;
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(w.Save(file.string(), &error)) << error;
}

const char* kBank = R"(
global melody = 1
[event:/music/tiny]
length = 4
tail = 1
param intensity = 1
stem base = arrangement tiny base
stem intensity = arrangement tiny intensity
stem melody = arrangement tiny melody
gain intensity = intensity
tempo = 0 120 4/4

[event:/sfx/ding]
length = 0.3
tail = 0.2
stem main = notes
note main = 0 0.2 76 110 9
note main = 0 0.1 42 90 drums
)";

class BakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteText(dir.path() / "assets/audio/test.bank", kBank);
        WriteArrangement(dir.path() / "assets/arrangements/tiny.mid");
        options.bankDir = (dir.path() / "assets/audio").string();
        options.arrangementDir = (dir.path() / "assets/arrangements").string();
        options.stemDir = (dir.path() / "stems").string();
        options.jobs = 2;
        options.progress = nullptr;
    }
    static double Rms(const engine::StemFile& f, double from, double to) {
        double sum = 0;
        long a = std::lround(from * 48000), b = std::lround(to * 48000);
        for (long i = a; i < b; ++i) sum += std::pow(f.Frames()[2 * i] / 32768.0, 2);
        return std::sqrt(sum / static_cast<double>(b - a));
    }
    engine::StemFile Open(const std::string& rel) {
        engine::StemFile f;
        std::string error;
        EXPECT_TRUE(f.Open((dir.path() / "stems" / rel).string(), &error)) << rel << ": " << error;
        return f;
    }
    TempDir dir;
    engine::BakeOptions options;
};

TEST_F(BakeTest, RendersEveryLayerToTheEventsLengthWithATail) {
    engine::BakeReport report;
    ASSERT_TRUE(engine::Bake(options, &report));
    EXPECT_EQ(report.events, 2);
    EXPECT_EQ(report.eventsBaked, 2);
    EXPECT_EQ(report.stemsWritten, 4);
    EXPECT_DOUBLE_EQ(report.audioSeconds, 3 * 5.0 + 0.5);

    for (const char* layer : {"base", "intensity", "melody"}) {
        SCOPED_TRACE(layer);
        engine::StemFile f = Open(std::string("music/tiny/") + layer + ".wav");
        EXPECT_EQ(f.FrameCount(), 5 * 48000);
        double playing = Rms(f, 0.5, 3.5);
        EXPECT_GT(playing, 0.01);                    // audible
        EXPECT_LT(Rms(f, 4.8, 5.0), playing * 0.5);  // released at 4 s, ringing out
    }
    engine::StemFile ding = Open("sfx/ding/main.wav");
    EXPECT_EQ(ding.FrameCount(), 24000);
    EXPECT_GT(Rms(ding, 0, 0.2), 0.01);
}

TEST_F(BakeTest, SkipsWhatIsUpToDateAndRedoesWhatChanged) {
    ASSERT_TRUE(engine::Bake(options));
    engine::BakeReport again;
    ASSERT_TRUE(engine::Bake(options, &again));
    EXPECT_EQ(again.eventsSkipped, 2);
    EXPECT_EQ(again.stemsWritten, 0);

    WriteArrangement(dir.path() / "assets/arrangements/tiny.mid", 74);  // the lead moves up a tone
    ASSERT_TRUE(engine::Bake(options, &again));
    EXPECT_EQ(again.eventsSkipped, 1);
    EXPECT_EQ(again.stemsWritten, 3);

    fs::remove(dir.path() / "stems/sfx/ding/main.wav");  // a lost output is made again
    ASSERT_TRUE(engine::Bake(options, &again));
    EXPECT_EQ(again.stemsWritten, 1);

    options.force = true;
    ASSERT_TRUE(engine::Bake(options, &again));
    EXPECT_EQ(again.stemsWritten, 4);
}

// Music comes out of the bake at one loudness, its true peak under the ceiling (limited
// where it must be); effects keep their level. A bake that finds the music up to date
// still reports it.
TEST_F(BakeTest, LevelsTheMusicToOneLoudness) {
    engine::BakeReport report;
    ASSERT_TRUE(engine::Bake(options, &report));
    ASSERT_EQ(report.loudness.size(), 1u);
    const engine::LoudnessFix& fix = report.loudness[0];
    EXPECT_EQ(fix.event, "event:/music/tiny");
    EXPECT_NEAR(fix.after.integrated, engine::kTargetLoudness, 0.1);
    EXPECT_LE(fix.after.truePeak, engine::kTruePeakCeiling);
    if (fix.limiterDb == 0) {
        EXPECT_NEAR(fix.after.integrated, fix.before.integrated + fix.gainDb, 0.1);
    }
    // The stems as written measure what the report says, intensity at full.
    std::vector<std::string> stems;
    for (const char* layer : {"base", "intensity", "melody"})
        stems.push_back((dir.path() / "stems/music/tiny" / (std::string(layer) + ".wav")).string());
    engine::MixLoudness mix;
    std::string error;
    ASSERT_TRUE(engine::MeasureMix(stems, {1, 1, 1}, &mix, &error)) << error;
    EXPECT_NEAR(mix.integrated, fix.after.integrated, 0.01);

    engine::BakeReport again;
    ASSERT_TRUE(engine::Bake(options, &again));
    EXPECT_EQ(again.stemsWritten, 0);
    ASSERT_EQ(again.loudness.size(), 1u);
    EXPECT_NEAR(again.loudness[0].after.integrated, fix.after.integrated, 0.01);
}

// The same inputs give the same bytes however the stems fall to the workers: one worker
// rendering every stem in turn, or one stem each.
TEST_F(BakeTest, BakesTheSameBytesWithAnyNumberOfWorkers) {
    options.jobs = 1;
    ASSERT_TRUE(engine::Bake(options));
    options.jobs = 4;
    options.stemDir = (dir.path() / "stems4").string();
    ASSERT_TRUE(engine::Bake(options));
    for (const char* rel :
         {"music/tiny/base.wav", "music/tiny/intensity.wav", "music/tiny/melody.wav", "sfx/ding/main.wav"}) {
        std::ifstream a(dir.path() / "stems" / rel, std::ios::binary), b(dir.path() / "stems4" / rel, std::ios::binary);
        const std::string one{std::istreambuf_iterator<char>(a), {}}, four{std::istreambuf_iterator<char>(b), {}};
        EXPECT_FALSE(one.empty()) << rel;
        EXPECT_TRUE(one == four) << rel;
    }
}

TEST_F(BakeTest, MissingSoundfontAndBadArrangementsAreNamedErrors) {
    {
        engine::LogCapture log;
        options.soundfont = (dir.path() / "nothing.sf2").string();
        EXPECT_FALSE(engine::Bake(options));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the soundfont " + options.soundfont + " is missing"));
        options.soundfont = engine::BakeOptions{}.soundfont;
    }
    {
        WriteText(dir.path() / "assets/arrangements/tiny.mid", "MThd garbage");
        engine::LogCapture log;
        engine::BakeReport report;
        EXPECT_FALSE(engine::Bake(options, &report));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "arrangements/tiny.mid"));
        EXPECT_EQ(report.eventsBaked, 1);  // the sound effect still bakes
        EXPECT_FALSE(fs::exists(dir.path() / "stems/music/tiny/.stamp"));
    }
    {
        fs::remove(dir.path() / "assets/arrangements/tiny.mid");
        engine::LogCapture log;
        EXPECT_FALSE(engine::Bake(options));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 "cannot read the arrangement " + options.arrangementDir + "/tiny.mid"));
    }
}

TEST(WavWriterTest, AFullDiskIsAFailureNotAShortStem) {
    engine::WavWriter w;
    std::string error;
    ASSERT_TRUE(w.Open("/dev/full", 48000, &error));
    std::vector<float> block(2 * 48000, 0.5f);
    bool ok = w.Write(block.data(), 48000, &error);
    ok = w.Close(&error) && ok;
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find("No space left"), std::string::npos) << error;
}

}  // namespace
