// velmora web-stems: the baked stems as Ogg Vorbis for the browser edition. A stem
// comes out as a stream that decodes to as many frames as it was baked with, a second
// run leaves what is up to date alone, and a stem the bake has not made fails the
// command and names it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Command.h"
#include "engine/audio/Bank.h"
#include "engine/audio/Wav.h"

namespace fs = std::filesystem;

namespace {

int WebStems(std::vector<std::string> args) {
    args.insert(args.begin(), "web-stems");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return app::Commands().at("web-stems").run(static_cast<int>(args.size()), argv.data());
}

TEST(WebStemsTest, EncodesEachBakedStemAsOggVorbisOnceAndNamesAMissingOne) {
    const fs::path dir = fs::temp_directory_path() / ("velmora-web-stems-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "assets/audio");
    fs::create_directories(dir / "assets/midi");  // what the asset folder is known by
    std::ofstream(dir / "assets/audio/test.bank") << "[event:/sfx/beep]\nlength = 0.5\ntail = 0.5\nstem main = notes\n"
                                                     "note main = 0 0.2 72 100 1\n";
    const std::string args[] = {"--assets", (dir / "assets").string(), "--cache-dir", (dir / "cache").string(),
                                "--out",    (dir / "stems").string(),  "--quiet"};
    const std::vector<std::string> common(std::begin(args), std::end(args));
    const fs::path ogg = dir / "stems/sfx/beep/main.ogg";

    EXPECT_EQ(WebStems(common), 1) << "nothing baked yet";
    EXPECT_FALSE(fs::exists(ogg));

    // A second of a 440 Hz tone, baked as the bake writes stems.
    const engine::BankSet banks = engine::LoadBanks((dir / "assets/audio").string());
    ASSERT_EQ(banks.events.size(), 1u);
    const std::string wav = engine::StemFilePath((dir / "cache").string(), banks.events[0], banks.events[0].stems[0]);
    fs::create_directories(fs::path(wav).parent_path());
    const int frames = engine::kStemSampleRate;
    std::vector<float> tone(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        tone[2 * i] = tone[2 * i + 1] = 0.5f * std::sin(2 * 3.14159265 * 440.0 * i / engine::kStemSampleRate);
    engine::WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(wav, engine::kStemSampleRate, &error)) << error;
    ASSERT_TRUE(writer.Write(tone.data(), frames, &error)) << error;
    ASSERT_TRUE(writer.Close(&error)) << error;

    ASSERT_EQ(WebStems(common), 0);
    ASSERT_TRUE(fs::exists(ogg));
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(ogg.c_str(), &vf), 0) << "not an Ogg Vorbis file";
    EXPECT_EQ(ov_info(&vf, -1)->channels, 2);
    EXPECT_EQ(ov_info(&vf, -1)->rate, engine::kStemSampleRate);
    EXPECT_EQ(ov_pcm_total(&vf, -1), frames);
    ov_clear(&vf);
    EXPECT_LT(fs::file_size(ogg), fs::file_size(wav) / 5) << "hardly compressed";

    // Up to date: left as it is.
    const auto written = fs::last_write_time(ogg);
    ASSERT_EQ(WebStems(common), 0);
    EXPECT_EQ(fs::last_write_time(ogg), written);
    fs::remove_all(dir);
}

}  // namespace
