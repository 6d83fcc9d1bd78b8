// The loading screen and the finish screen drawn in a real window under Xvfb, and
// their screenshots sampled: the turning ring and the tip on the loading screen; the
// finished song's results, the "new record" labels and the buttons on the finish
// screen of a short autoplay run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "RunTestKit.h"
#include "XvfbDisplay.h"
#include "engine/render/Texture.h"

namespace {

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

class Shot {
public:
    explicit Shot(const std::string& path) : picture_(engine::Texture::LoadPng(path)) {}
    bool ok() const {
        return picture_ && !picture_->isPlaceholder && picture_->width() == 1280 && picture_->height() == 720;
    }
    Rgb At(int x, int yFromTop) const {
        engine::Color c = picture_->GetPixel(x, picture_->height() - 1 - yFromTop);
        return Rgb{int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
    }
    // Pixels of the box (left, top, width, height, from the top-left) that match.
    int Count(int x0, int y0, int w, int h, const std::function<bool(Rgb)>& match) const {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) n += match(At(x, y));
        return n;
    }

private:
    std::shared_ptr<engine::Texture> picture_;
};

std::string Command(const std::string& args, const std::filesystem::path& log) {
    return std::string("\"") + VELMORA_EXE + "\" " + args + " > \"" + log.string() + "\" 2>&1";
}

class ScreensWindowTest : public ::testing::Test {
protected:
    demo::XvfbDisplay display{1280, 720};
    runtest::RunRig rig{"screens"};
    std::filesystem::path dir = rig.root / "shots";
    void SetUp() override { std::filesystem::create_directories(dir); }
    // VELMORA_SHOTS_DIR keeps the pictures for a person to look at.
    void TearDown() override {
        const char* keep = std::getenv("VELMORA_SHOTS_DIR");
        if (!keep || !*keep) return;
        std::error_code ec;
        std::filesystem::create_directories(keep, ec);
        for (const auto& f : std::filesystem::directory_iterator(dir, ec))
            if (f.path().extension() == ".png")
                std::filesystem::copy_file(f.path(), std::filesystem::path(keep) / f.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing, ec);
    }
    std::string Common() {
        return "--assets \"" + rig.root.string() + "\" --data-dir \"" + (rig.root / "data").string() + "\"";
    }
};

// The loading screen's background, a dark violet.
const Rgb kLoadingBack{15, 10, 36};

TEST_F(ScreensWindowTest, TheLoadingScreenTurnsItsRingAboveATip) {
    rig.AddSong("short", runtest::MakeChart(12));
    const std::string shot = (dir / "loading.png").string();
    // Frame 8: the tip is up and the load has not started (a quarter second of real time).
    ASSERT_EQ(std::system(Command("--song short --audio null --window 1280x720 --frames 8 --screenshot \"" + shot +
                                      "\" " + Common(),
                                  dir / "loading.txt")
                              .c_str()),
              0)
        << "see " << dir / "loading.txt";
    Shot s(shot);
    ASSERT_TRUE(s.ok());
    EXPECT_LT(Distance(s.At(40, 40), kLoadingBack), 12) << s.At(40, 40);
    EXPECT_LT(Distance(s.At(1240, 680), kLoadingBack), 12) << s.At(1240, 680);
    // The ring of dots around (640, 300): lavender dots, its middle empty.
    auto lavender = [](Rgb c) { return c.b > 180 && c.r > 120 && c.g < c.b - 30; };
    EXPECT_GT(s.Count(580, 240, 120, 120, lavender), 40);
    EXPECT_EQ(s.Count(625, 285, 30, 30, lavender), 0);
    // The tip: white text across the middle of the band below the ring.
    auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_GT(s.Count(240, 400, 800, 80, white), 300);
}

TEST_F(ScreensWindowTest, TheFinishScreenShowsTheResultsTheirRecordLabelsAndTheButtons) {
    rig.AddSong("short", runtest::MakeChart(12));
    // The headless run says on which frame the song finishes; the window plays the same
    // frames (fixed steps) and is pictured once the counting-up is over.
    const auto headless = dir / "headless.txt";
    ASSERT_EQ(std::system(Command("--headless --song short --autoplay " + Common(), headless).c_str()), 0);
    std::string out;
    {
        std::ifstream in(headless);
        out.assign(std::istreambuf_iterator<char>(in), {});
    }
    const size_t at = out.find("\"frames\":");
    ASSERT_NE(at, std::string::npos) << out;
    const int runFrames = std::atoi(out.c_str() + at + 9);
    ASSERT_NE(out.find("\"finished\":true"), std::string::npos) << out;
    std::filesystem::remove_all(rig.root / "data");  // the window's run is a first finish too

    const std::string shot = (dir / "finish.png").string();
    // The loading screen's 18 frames before the run, then 90 frames of the finish screen.
    const int frames = 18 + runFrames + 90;
    ASSERT_EQ(std::system(Command("--song short --autoplay --audio null --window 1280x720 --frames " +
                                      std::to_string(frames) + " --screenshot \"" + shot + "\" " + Common(),
                                  dir / "finish.txt")
                              .c_str()),
              0)
        << "see " << dir / "finish.txt";
    Shot s(shot);
    ASSERT_TRUE(s.ok());
    // The new-record labels, gold, under the streak, the share and the points.
    auto gold = [](Rgb c) { return c.r > 200 && c.g > 150 && c.b < 120; };
    for (int x : {533, 747, 960}) EXPECT_GT(s.Count(x - 100, 295, 200, 20, gold), 20) << "a record label under x " << x;
    // The counted numbers in white, one row across.
    auto white = [](Rgb c) { return c.r > 215 && c.g > 215 && c.b > 215; };
    for (int x : {320, 533, 747, 960}) EXPECT_GT(s.Count(x - 90, 250, 180, 40, white), 60) << "a number at x " << x;
    // The continue button's violet, and the two buttons under it.
    EXPECT_LT(Distance(s.At(400, 447), s.At(880, 447)), 20);
    const Rgb cont = s.At(480, 447);
    EXPECT_GT(cont.b, cont.g + 40) << cont;
    EXPECT_GT(cont.r, cont.g + 30) << cont;
    EXPECT_GT(Distance(s.At(473, 540), s.At(640, 540)), 40) << "a gap between the two lower buttons";
}

}  // namespace
