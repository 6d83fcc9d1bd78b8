// Songs imported from recordings: a generated song rendered with FluidSynth, written as
// WAV, FLAC, Ogg Vorbis and MP3 at other rates and channel counts, becomes a song the
// game's registry and loader read back and `velmora validate`'s checks pass, at the
// bake's loudness; the same file gives the same bytes; and every kind of file that
// cannot be a song is one error line naming it, with nothing left behind.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>

#include "FolderFiles.h"
#include "GeneratedSongs.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Baker.h"
#include "engine/audio/Bank.h"
#include "game/chart/SongRegistry.h"
#include "importer/SongImport.h"
#include "songcheck/SongChecks.h"

namespace fs = std::filesystem;

namespace {

// The rendered song, once for the whole suite: 40 s of a tune over a band with tempo changes.
const std::vector<float>& Rendered() {
    static const std::vector<float> frames = [] {
        const fs::path mid = fs::temp_directory_path() / ("velmora-recording-" + std::to_string(getpid()) + ".mid");
        const std::vector<uint8_t> bytes = MakeSong({.seconds = 40, .tempoChanges = true});
        std::ofstream(mid, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        std::vector<float> out;
        std::string error;
        EXPECT_TRUE(engine::RenderMidiFile(mid.string(), "/usr/share/sounds/sf2/FluidR3_GM.sf2", &out, &error))
            << error;
        fs::remove(mid);
        return out;
    }();
    return frames;
}

// Writes stereo 48 kHz frames as `format` at `rate` (by dropping or repeating frames:
// the resampler is not what is tested here) with `channels` channels.
void WriteAudio(const fs::path& path, int format, int rate, int channels, const std::vector<float>& stereo) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.string().c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const size_t in = stereo.size() / 2,
                 out = static_cast<size_t>(static_cast<double>(in) * rate / engine::kStemSampleRate);
    std::vector<float> frames(out * static_cast<size_t>(channels));
    for (size_t i = 0; i < out; ++i) {
        const size_t j = std::min(in - 1, static_cast<size_t>(static_cast<double>(i) * engine::kStemSampleRate / rate));
        for (int c = 0; c < channels; ++c)
            frames[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                channels == 1 ? 0.5f * (stereo[2 * j] + stereo[2 * j + 1])
                              : stereo[2 * j + static_cast<size_t>(c % 2)] * (c < 2 ? 1.0f : 0.5f);
    }
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(out));
    sf_close(f);
}

class RecordingImportTest : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("velmora-recording-" + std::to_string(getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    importer::ImportOptions Options(const fs::path& file, const fs::path& songs) {
        importer::ImportOptions o;
        o.file = file.string();
        o.songsDir = songs;
        o.progress = nullptr;
        o.usedSaves = {1, 2, 3, 4, 5, 6};
        return o;
    }
    static std::map<std::string, std::string> Files(const fs::path& folder) { return FolderFiles(folder); }
};

TEST_F(RecordingImportTest, EveryFormatBecomesASongThatPassesValidateAtTheBakesLoudness) {
    struct Format {
        const char* file;
        int format, rate, channels;
    };
    const Format formats[] = {
        {"Mono Wave.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1},
        {"Free Lossless.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2},
        {"Vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
        {"Layer Three.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
        {"Surround.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 96000, 6},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.file);
        const fs::path file = root / f.file;
        WriteAudio(file, f.format, f.rate, f.channels, Rendered());
        const importer::ImportResult r = importer::ImportSong(Options(file, root / "songs"));
        EXPECT_TRUE(r.recording);
        EXPECT_EQ(r.facts.sourceRate, f.rate);
        EXPECT_EQ(r.facts.sourceChannels, f.channels);
        EXPECT_NEAR(r.facts.seconds, 40, 2.5);
        EXPECT_NEAR(r.facts.loudness.after.integrated, engine::kTargetLoudness, 1.0);
        EXPECT_LE(r.facts.loudness.after.truePeak, engine::kTruePeakCeiling);

        std::vector<std::string> errors;
        const SongRegistry::SongList songs = SongRegistry::LoadImported(root / "songs", &errors);
        ASSERT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(songs.size(), 1u);
        const auto& song = songs.front();
        EXPECT_TRUE(PlaysRecording(*song));
        for (const SongCheck& c : CheckSongDefinition(*song, root)) ADD_FAILURE() << c.rule << ": " << c.what;
        for (const SongCheck& c : CheckImportedAudio(*song)) ADD_FAILURE() << c.rule << ": " << c.what;
        for (int d = 0; d < 3; ++d)
            for (const SongCheck& c : CheckChart(song, static_cast<SongInfo::GAME_DIFFICULT>(d)))
                ADD_FAILURE() << kDifficultyName[d] << " " << c.rule << ": " << c.what;
        // Harder charts hold more notes, each about as dense as asked.
        EXPECT_LT(r.charts.charts[0].noteMs.size(), r.charts.charts[1].noteMs.size());
        EXPECT_LT(r.charts.charts[1].noteMs.size(), r.charts.charts[2].noteMs.size());
        // The melody moves the ball through every lane.
        for (int lane = 1; lane <= 3; ++lane)
            EXPECT_NE(std::count(r.charts.charts[1].noteLayers.begin(), r.charts.charts[1].noteLayers.end(), lane), 0);
        std::string error;
        ASSERT_TRUE(importer::RemoveSong(root / "songs", r.id, &error)) << error;
    }
}

TEST_F(RecordingImportTest, TheSameRecordingGivesByteIdenticalSongs) {
    const fs::path file = root / "same.flac";
    WriteAudio(file, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, Rendered());
    importer::ImportSong(Options(file, root / "a"));
    importer::ImportSong(Options(file, root / "b"));
    const auto a = Files(root / "a" / "same"), b = Files(root / "b" / "same");
    // Definition, picture, six charts, bank, three stems and their loudness record.
    EXPECT_EQ(a.size(), 13u);
    EXPECT_TRUE(a == b);
}

TEST_F(RecordingImportTest, ABadRecordingIsOneErrorNamingItAndLeavesNothing) {
    const std::vector<float>& good = Rendered();
    const std::vector<float> shortSong(good.begin(), good.begin() + 2 * 20 * engine::kStemSampleRate);
    std::vector<float> noise(good.size());
    unsigned rng = 5;
    for (float& v : noise) {
        rng = rng * 1664525u + 1013904223u;
        v = 0.2f * (static_cast<float>(rng >> 8) / 8388608.0f - 1.0f);
    }
    struct Bad {
        std::string name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    auto bytes = [](const std::string& text) {
        return [text](const fs::path& p) { std::ofstream(p, std::ios::binary) << text; };
    };
    auto cut = [&](int format, double share) {
        return [=, &good](const fs::path& p) {
            WriteAudio(p, format, 44100, 2, good);
            fs::resize_file(p, static_cast<std::uintmax_t>(static_cast<double>(fs::file_size(p)) * share));
        };
    };
    const Bad cases[] = {
        {"notes.txt.mp3", bytes("these are words, not music\n"), "not an audio file"},
        {"empty.wav", bytes(""), "not an audio file"},
        {"cut.wav", cut(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5), "truncated"},
        {"cut.flac", cut(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.5), "corrupt"},
        {"cut.mp3", cut(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.5), "truncated"},
        {"short.wav", [&](const fs::path& p) { WriteAudio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, shortSong); },
         "at least 30 s"},
        {"long.wav",
         [](const fs::path& p) {  // eleven minutes, small: 8 kHz mono
             SF_INFO info{};
             info.samplerate = 8000;
             info.channels = 1;
             info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
             SNDFILE* f = sf_open(p.string().c_str(), SFM_WRITE, &info);
             const std::vector<float> second(8000, 0.1f);
             for (int s = 0; s < 660; ++s) sf_writef_float(f, second.data(), 8000);
             sf_close(f);
         },
         "at most 10:00"},
        {"silence.ogg",
         [&](const fs::path& p) {
             WriteAudio(p, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, std::vector<float>(good.size(), 0.0f));
         },
         "only silence"},
        {"noise.wav", [&](const fs::path& p) { WriteAudio(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, noise); },
         "noise"},
        // Larger than an import reads, without the disk it would take: a sparse file.
        {"huge.wav",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << "RIFF";
             fs::resize_file(p, 501'000'000);
         },
         "501 MB; a song's audio file may be at most 500 MB"},
    };
    for (const Bad& b : cases) {
        const fs::path file = root / b.name;
        b.make(file);
        try {
            importer::ImportSong(Options(file, root / "songs"));
            ADD_FAILURE() << "imported " << b.name;
        } catch (const importer::ImportError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(file.string() + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(b.reason), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
        EXPECT_TRUE(!fs::exists(root / "songs") || fs::is_empty(root / "songs")) << b.name;
        fs::remove(file);
    }
}

// The song plays the recording itself through the game's mixer; a low intensity
// muffles it (its upper band all but gone, its middle lowered), full intensity plays it
// as it was levelled; losing the streak dulls the upper band alone.
TEST_F(RecordingImportTest, TheSongPlaysItsRecordingAndTheControlsShapeItsHighs) {
    const fs::path file = root / "Played.flac";
    WriteAudio(file, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, Rendered());
    const importer::ImportResult r = importer::ImportSong(Options(file, root / "songs"));
    fs::create_directories(root / "nobanks");
    engine::AudioConfig config;
    config.output = engine::AudioOutput::Null;
    config.bankDir = (root / "nobanks").string();
    config.extraBanks = {{(r.folder / "audio").string(), (r.folder / "stems").string()}};
    config.captureNullOutput = true;
    ASSERT_TRUE(engine::Audio::Init(config));
    // The energy of the highs (the signal's change from frame to frame) and of the whole,
    // over two seconds from 10 s into the song, with the controls set so.
    auto play = [&](float intensity, float melody) {
        engine::EventInstance music = engine::Audio::CreateInstance("event:/music/" + r.id);
        music.SetParameterByName("intensity", intensity);
        engine::Audio::SetGlobalParameter("melody", melody);
        music.Start();
        music.SetTimelinePosition(16000);
        engine::Audio::Update(0.1f);
        engine::Audio::ClearCapturedOutput();
        for (int f = 0; f < 120; ++f) engine::Audio::Update(1.0f / 60);
        const std::span<const float> out = engine::Audio::CapturedOutput();
        double highs = 0, all = 0;
        for (size_t i = 2; i < out.size(); ++i) {
            highs += (out[i] - out[i - 2]) * (out[i] - out[i - 2]);
            all += out[i] * out[i];
        }
        music.Stop(engine::StopMode::Immediate);
        music.Release();
        engine::Audio::Update(0.1f);
        return std::pair(highs, all);
    };
    const auto [openHighs, openAll] = play(1, 1);
    const auto [mutedHighs, mutedAll] = play(0, 1);
    const auto [dullHighs, dullAll] = play(1, 0);
    engine::Audio::Shutdown();
    EXPECT_GT(openAll / (2 * 2 * 48000), 1e-3);  // the music sounds (about -30 dBFS or more)
    EXPECT_LT(mutedHighs, 0.4 * openHighs);
    EXPECT_LT(mutedAll, openAll);
    EXPECT_LT(dullHighs, 0.8 * openHighs);
    EXPECT_GT(dullAll, mutedAll);
}

}  // namespace
